"""The stub, oska/__init__.pyi, holds the package's real signatures: the
same public names; every function with the same parameters (names, kinds,
which have defaults); every named tuple with the same fields in the same
order; every enumeration with the same members and codes; every method and
property the stub names, with its parameters. Type checkers and editors read
the stub alone, so a field or a keyword it lacks or misnames is one they get
wrong."""

import ast
import enum
import inspect
import os

import pytest

import oska

STUB = os.path.join(os.environ.get("OSKA_SOURCE_DIR", os.path.dirname(os.path.dirname(oska.__file__))),
                    "python", "oska", "__init__.pyi")
if not os.path.exists(STUB):
    STUB = os.path.join(os.path.dirname(oska.__file__), "__init__.pyi")

with open(STUB, encoding="utf-8") as f:
    TREE = ast.parse(f.read(), STUB)


def public(name):
    return not name.startswith("_")


def stub_parameters(node, skip_self=False):
    """(name, kind, has a default) of each parameter of a stub's def."""
    a = node.args
    out = []
    positional = [(p, inspect.Parameter.POSITIONAL_ONLY) for p in a.posonlyargs]
    positional += [(p, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p in a.args]
    first_default = len(positional) - len(a.defaults)
    for k, (p, kind) in enumerate(positional):
        out.append((p.arg, kind, k >= first_default))
    if a.vararg:
        out.append((a.vararg.arg, inspect.Parameter.VAR_POSITIONAL, False))
    for p, default in zip(a.kwonlyargs, a.kw_defaults):
        out.append((p.arg, inspect.Parameter.KEYWORD_ONLY, default is not None))
    if a.kwarg:
        out.append((a.kwarg.arg, inspect.Parameter.VAR_KEYWORD, False))
    return out[1:] if skip_self else out


def real_parameters(obj, skip_self=False):
    params = list(inspect.signature(obj).parameters.values())
    out = [(p.name, p.kind, p.default is not inspect.Parameter.empty) for p in params]
    return out[1:] if skip_self else out


def decorators(node):
    return {d.id if isinstance(d, ast.Name) else getattr(d, "attr", "") for d in node.decorator_list}


def base_names(node):
    return {b.id if isinstance(b, ast.Name) else b.attr for b in node.bases}


FUNCTIONS = [n for n in TREE.body if isinstance(n, ast.FunctionDef) and public(n.name)]
CLASSES = [n for n in TREE.body if isinstance(n, ast.ClassDef) and public(n.name)]
CONSTANTS = [n for n in TREE.body if isinstance(n, ast.AnnAssign) and public(n.target.id)]


def test_the_same_public_names():
    stubbed = {n.name for n in FUNCTIONS + CLASSES} | {n.target.id for n in CONSTANTS}
    real = set(oska.__all__)
    for name in dir(oska):
        obj = getattr(oska, name)
        if public(name) and (inspect.isclass(obj) or inspect.isfunction(obj)) and \
                getattr(obj, "__module__", "").split(".")[0] == "oska":
            real.add(name)
    assert sorted(stubbed - real) == [], "in the stub, not in the package"
    assert sorted(real - stubbed) == [], "in the package, not in the stub"


@pytest.mark.parametrize("node", CONSTANTS, ids=lambda n: n.target.id)
def test_constants_have_their_types(node):
    value = getattr(oska, node.target.id)
    assert type(value).__name__ == ast.unparse(node.annotation), node.target.id


@pytest.mark.parametrize("node", FUNCTIONS, ids=lambda n: n.name)
def test_functions_take_the_same_parameters(node):
    assert stub_parameters(node) == real_parameters(getattr(oska, node.name))


@pytest.mark.parametrize("node", CLASSES, ids=lambda n: n.name)
def test_classes_have_the_same_fields_members_and_methods(node):
    cls = getattr(oska, node.name)
    bases = base_names(node)
    if "NamedTuple" in bases:
        fields = [n.target.id for n in node.body if isinstance(n, ast.AnnAssign)]
        assert tuple(fields) == cls._fields
    if "IntEnum" in bases:
        members = {n.targets[0].id: ast.literal_eval(n.value) for n in node.body if isinstance(n, ast.Assign)}
        assert issubclass(cls, enum.IntEnum)
        assert members == {m.name: m.value for m in cls}
    for method in (n for n in node.body if isinstance(n, ast.FunctionDef)):
        real = inspect.getattr_static(cls, method.name)
        kinds = decorators(method)
        if "property" in kinds:
            assert isinstance(real, property), method.name
        elif "staticmethod" in kinds:
            assert isinstance(real, staticmethod), method.name
            assert stub_parameters(method) == real_parameters(getattr(cls, method.name)), method.name
        else:
            assert stub_parameters(method, skip_self=True) == real_parameters(real, skip_self=True), method.name
