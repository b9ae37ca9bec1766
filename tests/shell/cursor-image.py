#!/usr/bin/env python3
"""Prints the pointer's current cursor as the X server shows it (XFixes): its name, when the
cursor came from a named theme cursor, its size and hot spot, and a hash of its pixels."""
import ctypes
import ctypes.util
import hashlib
import json


class CursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort),
        ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XFree.argtypes = [ctypes.c_void_p]
xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    raise SystemExit("cannot open the display")
image = xfixes.XFixesGetCursorImage(display).contents
pixels = bytes(
    b for i in range(image.width * image.height) for b in (image.pixels[i] & 0xFFFFFFFF).to_bytes(4, "little")
)
print(json.dumps({
    "name": (image.name or b"").decode(errors="replace"),
    "size": [image.width, image.height],
    "hot": [image.xhot, image.yhot],
    "hash": hashlib.sha1(pixels).hexdigest(),
}))
x11.XFree(ctypes.addressof(image))
x11.XCloseDisplay(display)
