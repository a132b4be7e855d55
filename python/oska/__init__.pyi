"""Type hints of the oska package; the docstrings are in oska/__init__.py."""

import enum
from typing import Any, Dict, Literal, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

_Real = Union[int, float, np.integer[Any], np.floating[Any]]
_Column = Union[npt.ArrayLike, Sequence[_Real]]

MAX_POINTS: int
LSQ_DEFAULT_D_MAX: float
MM_PER_INCH: float

_Units = Literal["in", "mm"]

class Status(enum.IntEnum):
    FITTED = 0
    TOO_MANY_POINTS = 1
    BAD_DURATION = 2
    MISSING_DURATION = 3
    BAD_INTENSITY = 4
    NO_FIT = 5
    RISING = 6
    TOO_SMALL = 7
    @staticmethod
    def text(status: int) -> str: ...

class Fit(NamedTuple):
    e: np.float32
    b: np.float32
    d: np.float32
    best: int

class FitMany(NamedTuple):
    series: npt.NDArray[Any]
    e: npt.NDArray[np.float32]
    b: npt.NDArray[np.float32]
    d: npt.NDArray[np.float32]
    best: npt.NDArray[np.int32]
    status: npt.NDArray[np.int8]
    unsorted: npt.NDArray[np.bool_]
    max_abs_pct: npt.NDArray[np.float64]
    rms_pct: npt.NDArray[np.float64]
    worst_under_pct: npt.NDArray[np.float64]
    d_at_end: npt.NDArray[np.bool_]
    @property
    def status_names(self) -> npt.NDArray[np.str_]: ...

class LeastSquares(NamedTuple):
    e: float
    b: float
    d: float
    se_e: float
    se_b: float
    se_d: float
    d_at_edge: bool
    converged: bool
    sse: float
    dof: int
    band_fit: npt.NDArray[np.float64]
    band_lo: npt.NDArray[np.float64]
    band_hi: npt.NDArray[np.float64]
    differences_pct: npt.NDArray[np.float64]
    max_abs_pct: float
    rms_pct: float
    worst_under_pct: float
    rounded_e: float
    rounded_b: float
    rounded_d: float
    rounded_max_abs_pct: float
    rounded_rms_pct: float
    notes: Tuple[str, ...]

class LeastSquaresStatus(enum.IntEnum):
    FITTED = 0
    BAD_DURATION = 1
    BAD_INTENSITY = 2
    TOO_FEW_DURATIONS = 3
    BAD_D_MAX = 4
    SIZE_MISMATCH = 5
    NOT_FINITE = 6
    @staticmethod
    def text(status: int) -> str: ...

class LeastSquaresMany(NamedTuple):
    series: npt.NDArray[Any]
    status: npt.NDArray[np.int8]
    refusal: npt.NDArray[np.object_]
    e: npt.NDArray[np.float64]
    b: npt.NDArray[np.float64]
    d: npt.NDArray[np.float64]
    se_e: npt.NDArray[np.float64]
    se_b: npt.NDArray[np.float64]
    se_d: npt.NDArray[np.float64]
    d_at_edge: npt.NDArray[np.bool_]
    converged: npt.NDArray[np.bool_]
    sse: npt.NDArray[np.float64]
    dof: npt.NDArray[np.int32]
    max_abs_pct: npt.NDArray[np.float64]
    rms_pct: npt.NDArray[np.float64]
    worst_under_pct: npt.NDArray[np.float64]
    rounded_e: npt.NDArray[np.float64]
    rounded_b: npt.NDArray[np.float64]
    rounded_d: npt.NDArray[np.float64]
    rounded_max_abs_pct: npt.NDArray[np.float64]
    rounded_rms_pct: npt.NDArray[np.float64]
    band_fit: Optional[npt.NDArray[np.float64]]
    band_lo: Optional[npt.NDArray[np.float64]]
    band_hi: Optional[npt.NDArray[np.float64]]
    @property
    def status_names(self) -> npt.NDArray[np.str_]: ...

class Refused(ValueError):
    status: Status
    text: str
    def __init__(self, status: int, count: Optional[int] = ...) -> None: ...

def fit(durations: _Column, intensities: _Column) -> Fit: ...
def fit_many(
    series: npt.ArrayLike,
    durations: _Column,
    intensities: _Column,
    *,
    threads: Optional[int] = ...,
    units: _Units = ...,
) -> FitMany: ...
def fit_least_squares(
    durations: _Column,
    intensities: _Column,
    *,
    in_log: bool = ...,
    d_max: float = ...,
    units: _Units = ...,
) -> LeastSquares: ...
def fit_least_squares_many(
    series: npt.ArrayLike,
    durations: _Column,
    intensities: _Column,
    *,
    in_log: bool = ...,
    d_max: float = ...,
    units: _Units = ...,
    band: bool = ...,
    threads: Optional[int] = ...,
) -> LeastSquaresMany: ...
def table(e: _Real, b: _Real, d: _Real) -> npt.NDArray[np.float32]: ...
def report(
    durations: Optional[_Column] = ...,
    intensities: Optional[_Column] = ...,
    *,
    e: Optional[_Real] = ...,
    b: Optional[_Real] = ...,
    d: Optional[_Real] = ...,
) -> bytes: ...
def fit_frame(
    df: Any,
    by: Any = ...,
    *,
    duration: Any = ...,
    intensity: Any = ...,
    na: str = ...,
    band: bool = ...,
    in_log: bool = ...,
    d_max: float = ...,
    threads: Optional[int] = ...,
) -> Any: ...
def fit_xarray(
    intensity: Any,
    dim: str = ...,
    *,
    skipna: bool = ...,
    in_log: bool = ...,
    d_max: float = ...,
    threads: Optional[int] = ...,
) -> Any: ...
def frequency_xarray(
    maxima: Any,
    year_dim: str = ...,
    duration_dim: str = ...,
    *,
    return_periods: Sequence[float] = ...,
    distribution: str = ...,
    method: str = ...,
    bootstrap: int = ...,
    seed: int = ...,
    level: float = ...,
    threads: Optional[int] = ...,
) -> Any: ...

def annual_maxima(
    times: Any,
    depths: Any,
    durations: Sequence[int] = ...,
    *,
    water_year: int = ...,
    complete: float = ...,
    units: str = ...,
) -> Tuple[Any, Dict[str, Any]]: ...
def frequency(
    years: Any,
    durations: Any,
    depths: Any,
    *,
    return_periods: Sequence[float] = ...,
    distribution: str = ...,
    method: str = ...,
    bootstrap: int = ...,
    seed: int = ...,
    level: float = ...,
    units: str = ...,
) -> Dict[str, Any]: ...
def idf(
    years: Any,
    durations: Any,
    depths: Any,
    *,
    return_periods: Sequence[float] = ...,
    distribution: str = ...,
    method: str = ...,
    bootstrap: int = ...,
    seed: int = ...,
    level: float = ...,
    units: str = ...,
) -> Dict[str, Any]: ...
