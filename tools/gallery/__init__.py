"""A Lookfar gallery on loopback, for tests and for trying the viewer out.

An unmodified viewer reaches it as it would reach the real one from behind a company's proxy: the
gallery is the proxy that the environment names, and answers the tunnelled requests itself, with a
certificate that the platform has been told to trust. It never forwards anything.
"""

from . import faults
from .authority import ASSET_ORIGIN, ORIGIN, Authority
from .folder import GalleryFolder
from .server import Gallery, Request, offline_environment

__all__ = ["ASSET_ORIGIN", "ORIGIN", "Authority", "Gallery", "GalleryFolder", "Request", "faults",
           "offline_environment"]
