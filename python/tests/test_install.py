"""cmake --install puts the package into the interpreter's site folder under
the prefix, and the installed package works from there as from the build
tree: the command of the README's example, run outside the source tree."""

import os
import re
import subprocess
import sys
import tempfile

import pytest

BUILD = os.environ.get("OSKA_BUILD_DIR", "")
CMAKE = os.environ.get("OSKA_CMAKE", "cmake")
SOURCE = os.environ.get("OSKA_SOURCE_DIR", "")
EXAMPLE = "import oska; print(oska.fit([5,10,15,30,60],[6,5,4.3,3,2.1])); print(oska.__file__)"


def run_example(pythonpath, cwd):
    env = dict(os.environ, PYTHONPATH=pythonpath, PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([sys.executable, "-c", EXAMPLE], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    fit, where = done.stdout.splitlines()
    return fit, where


@pytest.mark.skipif(not BUILD, reason="OSKA_BUILD_DIR names no build tree")
def test_installed_package_works_as_the_build_trees():
    with tempfile.TemporaryDirectory() as prefix:
        done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                              capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stdout + done.stderr
        site = subprocess.run([sys.executable, os.path.join(SOURCE, "python", "site_folder.py"), prefix],
                              capture_output=True, text=True, check=True).stdout.strip()
        package = os.path.join(prefix, site, "oska")
        names = sorted(os.listdir(package))
        suffix = names[2][len("_frames"):]
        assert names == ["__init__.py", "__init__.pyi", "_frames" + suffix, "_oska" + suffix,
                         "frame.py", "grid.py", "idf.py", "py.typed"]
        assert suffix.endswith(".so")
        # The README's PYTHONPATH for a prefix of one's own names this folder.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            said = re.search(r"--prefix /opt/oska`, run it with\s+`PYTHONPATH=/opt/oska/([^`]+)`", f.read())
        assert said and said.group(1) == site, site
        installed = run_example(os.path.join(prefix, site), cwd=prefix)
        built = run_example(os.path.join(BUILD, "python"), cwd=prefix)
        assert installed[0] == built[0]
        assert installed[1] == os.path.join(package, "__init__.py")
        assert built[1] == os.path.join(BUILD, "python", "oska", "__init__.py")


def test_site_folder_of_each_prefix_is_searched():
    # The folder for a prefix is one this interpreter searches when that
    # prefix holds it (Debian's /usr and /usr/local each have their own),
    # else the standard scheme's folder under the prefix.
    import site
    import sysconfig

    searched = [os.path.abspath(p) for p in site.getsitepackages()]
    for prefix in ["/usr", "/usr/local", sys.prefix, "/opt/oska"]:
        folder = subprocess.run([sys.executable, os.path.join(SOURCE, "python", "site_folder.py"), prefix],
                                capture_output=True, text=True, check=True).stdout.strip()
        path = os.path.normpath(os.path.join(prefix, folder))
        scheme = sysconfig.get_paths("posix_prefix", vars={"base": prefix, "platbase": prefix})["platlib"]
        under = [p for p in searched if p.startswith(prefix.rstrip("/") + "/lib/")]
        assert path in under if under else path == os.path.normpath(scheme), prefix


@pytest.mark.skipif(not BUILD, reason="OSKA_BUILD_DIR names no build tree")
def test_an_interpreter_that_cannot_load_it_is_told_why():
    # An interpreter without numpy, or of another Python than the module was
    # built for (a version manager's first on PATH), is told what is missing
    # and which interpreter to use, not only that an import failed.
    cases = [
        ("numpy", "oska needs numpy, which this Python cannot import:"),
        ("oska._oska", "oska's compiled half does not load into this Python:"),
    ]
    for missing, says in cases:
        code = f"import sys; sys.modules[{missing!r}] = None; import oska"
        env = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"), PYTHONDONTWRITEBYTECODE="1")
        done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
        assert done.returncode == 1, missing
        last = done.stderr.splitlines()[-1]
        assert last.startswith("ImportError: " + says), last
        assert sys.executable in last and "the interpreter the build chose" in last, last


def test_stub_matches_the_package():
    # oska/__init__.pyi names every public name, every function with the
    # package's parameters (names, kinds, which have defaults), every
    # NamedTuple's fields in order and every enumeration's members.
    import ast
    import enum
    import inspect

    import oska

    with open(os.path.join(SOURCE, "python", "oska", "__init__.pyi"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    stub = {node.name: node for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    stub.update({node.target.id: node for node in tree.body if isinstance(node, ast.AnnAssign)})
    # Every public name: the functions and constants of __all__ and the
    # classes of the results.
    public = sorted(set(oska.__all__) | {name for name, value in vars(oska).items()
                                         if isinstance(value, type) and value.__module__ == "oska"
                                         and not name.startswith("_")})
    assert "LeastSquaresMany" in public and "Status" in public
    assert sorted(set(public) - set(stub)) == []
    kinds = {"posonlyargs": inspect.Parameter.POSITIONAL_ONLY, "args": inspect.Parameter.POSITIONAL_OR_KEYWORD,
             "kwonlyargs": inspect.Parameter.KEYWORD_ONLY}
    for name in public:
        value, node = getattr(oska, name), stub[name]
        if inspect.isfunction(value):
            declared = [(a.arg, kinds[kind]) for kind in kinds for a in getattr(node.args, kind)]
            defaults = len(node.args.defaults) + sum(d is not None for d in node.args.kw_defaults)
            params = inspect.signature(value).parameters.values()
            assert declared == [(p.name, p.kind) for p in params], name
            assert defaults == sum(p.default is not p.empty for p in params), name
        elif isinstance(value, type) and issubclass(value, tuple) and hasattr(value, "_fields"):
            fields = [n.target.id for n in node.body if isinstance(n, ast.AnnAssign)]
            assert fields == list(value._fields), name
        elif isinstance(value, type) and issubclass(value, enum.Enum):
            members = [n.targets[0].id for n in node.body if isinstance(n, ast.Assign)]
            assert members == [m.name for m in value], name


def test_docstring_examples():
    # The examples in the package's docstrings print what they show.
    import doctest

    import oska

    result = doctest.testmod(oska)
    assert result.attempted >= 3 and result.failed == 0
