# What each layer may see, held: one header compiled alone with the include
# directories of a layer's own sources. A header of the layer, or of a
# layer it uses, compiles; one of a layer above it or beside it is not
# found, so that a wrong include fails to compile, not only to link.
#
#   layer           header                  seen
set(OSKA_LAYER_PROBES
  "oska_system      system/env.h            yes"
  "oska_system      runtime/state.h         no"
  "oska_runtime     system/env.h            yes"
  "oska_runtime     format/deck_format.h    no"
  "oska_format      runtime/record.h        yes"
  "oska_format      fit/rain_fit.h          no"
  "oska_rain_fit         format/search_grid.h    yes"
  "oska_rain_fit         lsq/lsq.h               no"
  "oska_rain_fit         program/driver.h           no"
  "oska_lsq         lsq/lsq.h               yes"
  "oska_lsq         system/env.h            no"
  "oska_analysis    lsq/lsq.h               yes"
  "oska_analysis    fit/rain_fit.h          no"
  "oska_analysis    plot/outputs.h          no"
  "oska_program     fit/rain_fit.h          yes"
  "oska_program     lsq/lsq.h               no"
  "oska_program     plot/outputs.h          no"
  "oska_plot        analysis/analysis.h     yes"
  "oska_plot        program/driver.h           no"
  "oska_plot        oskafit/app.h           no"
  "oska_fit_tool    fit/rain_fit.h          yes"
  "oska_fit_tool    program/report.h           no"
  "oska_fit_tool    plot/outputs.h          no"
  "oska_idf         analysis/analysis.h     yes"
  "oska_idf         oskafit/series.h        no"
  "oska_idf         plot/outputs.h          no"
  "oska_idf_tool    idf/idf.h               yes"
  "oska_idf_tool    plot/idf_charts.h       yes"
  "oska_idf_tool    program/driver.h           no"
)
foreach(probe IN LISTS OSKA_LAYER_PROBES)
  string(REGEX MATCHALL "[^ ]+" fields "${probe}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 seen)
  set(name "layers: ${layer} sees ${header}")
  if(seen STREQUAL "no")
    set(name "layers: ${layer} does not see ${header}")
  endif()
  # Run where no header lies, so that only the include directories count.
  add_test(NAME ${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -x c++ -include ${header}
                   "-I$<JOIN:$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>,;-I>" /dev/null
           COMMAND_EXPAND_LISTS
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/layers)
  if(seen STREQUAL "no")
    set_tests_properties(${name} PROPERTIES
                         PASS_REGULAR_EXPRESSION "${header}: No such file|'${header}' file not found")
  endif()
endforeach()
