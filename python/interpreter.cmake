# The Python interpreter of the build: the Python module is built for it and
# every test written in Python runs with it. -DPython3_EXECUTABLE=... names
# one. Otherwise the first python3 on PATH that has numpy and the headers to
# build against is taken, then /usr/bin/python3: a version manager's shim
# first on PATH often has neither. When none has them, Python3_EXECUTABLE is
# left to find_package, and the module is left out (python/CMakeLists.txt
# says so).
set(_oska_pick_check
    "import os, sysconfig, numpy; raise SystemExit(0 if os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h')) else 1)")
# A value this file picked itself may be picked again; a value given on the
# command line is kept.
if(NOT Python3_EXECUTABLE OR Python3_EXECUTABLE STREQUAL OSKA_PYTHON_PICKED)
  string(REPLACE ":" ";" _oska_path_dirs "$ENV{PATH}")
  set(_oska_candidates)
  foreach(dir IN LISTS _oska_path_dirs)
    if(dir AND EXISTS "${dir}/python3" AND NOT IS_DIRECTORY "${dir}/python3")
      list(APPEND _oska_candidates "${dir}/python3")
    endif()
  endforeach()
  list(APPEND _oska_candidates /usr/bin/python3)
  list(REMOVE_DUPLICATES _oska_candidates)
  foreach(candidate IN LISTS _oska_candidates)
    execute_process(COMMAND "${candidate}" -c "${_oska_pick_check}"
                    RESULT_VARIABLE _oska_rc OUTPUT_QUIET ERROR_QUIET)
    if(_oska_rc EQUAL 0)
      set(Python3_EXECUTABLE "${candidate}" CACHE FILEPATH "The Python interpreter" FORCE)
      set(OSKA_PYTHON_PICKED "${candidate}" CACHE INTERNAL "")
      break()
    endif()
  endforeach()
endif()
