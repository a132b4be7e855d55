"""Prints the folder, relative to an install prefix, where this interpreter
looks for modules installed under that prefix.

    site_folder.py PREFIX

The interpreter's own site folders in PREFIX/lib decide (Debian's
/usr/local/lib/python3.11/dist-packages for the prefix /usr/local, and
/usr/lib/python3/dist-packages for /usr, not the /usr/local one that also
lies under /usr); under any other prefix it is the folder of the standard prefix scheme
(lib/python3.11/site-packages), which PYTHONPATH then names.
"""
import os
import site
import sys
import sysconfig


def main():
    prefix = os.path.abspath(sys.argv[1])
    for folder in site.getsitepackages():
        folder = os.path.abspath(folder)
        if folder.startswith(prefix.rstrip("/") + "/lib/"):
            print(os.path.relpath(folder, prefix))
            return
    scheme = sysconfig.get_paths("posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(scheme["platlib"], prefix))


if __name__ == "__main__":
    main()
