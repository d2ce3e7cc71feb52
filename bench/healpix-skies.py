"""Helper of bench/healpix-skies: the analytic sky, healpy's side of the
comparison, and the errors of both sides against the exact values.

    healpix-skies.py make NSIDE WIDTH DIR     the map (RING) and the picture
    healpy-to-sky NSIDE WIDTH LAT LON SCROLL DIR   healpy's equirectangular view (bilinear)
    healpy-to-map NSIDE WIDTH LAT LON SCROLL DIR   healpy's map of the picture, turned
    errors-sky FILE WIDTH LAT LON SCROLL      RMS and largest error of an equirectangular output
    errors-map FILE NSIDE LAT LON SCROLL      the same for a HEALPix output (RING)

Errors are given against the sky's value at each output pixel's centre and
against its exact mean over the pixel (SUB x SUB points a pixel, SUB=4 unless
set: a HEALPix pixel's children at Nside x SUB, an equirectangular pixel's
grid weighted by area): bilinear outputs aim at the first, area outputs at
the second.

The sky is a smooth function with waves of 25 to 60 radians^-1, so that
interpolation errors show at Nside 2048. The turn is gyrelle's: a picture's
column x is at longitude pi - 2 pi x / W and row y at colatitude pi y / R;
for latitude beta, longitude lon and scroll sigma the texture direction
seen at output direction d is Rz(2 pi lon/360 - pi) M Rz(sigma - pi) d with
M = [[sin b, 0, -cos b], [0, 1, 0], [cos b, 0, sin b]].
"""
import sys
import time
import warnings

import numpy as np

warnings.filterwarnings("ignore")


def sky(x, y, z):
    return (1 + 0.5 * z * z + 0.3 * np.sin(40 * x + 1) * np.cos(25 * y) + 0.2 * np.cos(60 * z)).astype(np.float64)


def turn(lat, lon, scroll):
    b, s = np.radians(lat), np.radians(scroll)

    def rz(a):
        return np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])

    m = np.array([[np.sin(b), 0, -np.cos(b)], [0, 1, 0], [np.cos(b), 0, np.sin(b)]])
    return rz(2 * np.pi * lon / 360 - np.pi) @ m @ rz(s - np.pi)


def grid_directions(width, rows, y0, y1):
    x = np.arange(width) + 0.5
    y = np.arange(y0, y1) + 0.5
    phi = np.pi - 2 * np.pi * x / width
    theta = np.pi * y / rows
    st = np.sin(theta)[:, None]
    return st * np.cos(phi)[None, :], st * np.sin(phi)[None, :], np.broadcast_to(np.cos(theta)[:, None], (y1 - y0, width))


def turned(t, x, y, z):
    return (t[0, 0] * x + t[0, 1] * y + t[0, 2] * z, t[1, 0] * x + t[1, 1] * y + t[1, 2] * z,
            t[2, 0] * x + t[2, 1] * y + t[2, 2] * z)


SUB = int(__import__("os").environ.get("SUB", "4"))


def sub_grid_directions(width, rows, y0, y1, i, j):
    """Point (i, j) of the SUB x SUB grid over each pixel of rows y0 .. y1 - 1."""
    x = np.arange(width) + (i + 0.5) / SUB
    y = np.arange(y0, y1) + (j + 0.5) / SUB
    phi = np.pi - 2 * np.pi * x / width
    theta = np.pi * y / rows
    st = np.sin(theta)[:, None]
    return (st * np.cos(phi)[None, :], st * np.sin(phi)[None, :],
            np.broadcast_to(np.cos(theta)[:, None], (y1 - y0, width))), np.broadcast_to(st, (y1 - y0, width))


def write_float_tiff(name, a):
    from PIL import Image
    Image.fromarray(a.astype(np.float32), mode="F").save(name)


def read_float_tiff(name):
    from PIL import Image
    return np.asarray(Image.open(name), dtype=np.float32)


def report(name, err, seconds=None):
    line = "%s: rms %.3e, largest %.3e" % (name, np.sqrt(np.mean(err * err)), np.abs(err).max())
    if seconds is not None:
        line += ", %.2f s" % seconds
    print(line)


def main():
    import healpy as hp
    what = sys.argv[1]
    if what == "make":
        nside, width, d = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
        npix = 12 * nside * nside
        m = np.empty(npix, np.float32)
        step = 1 << 22
        for p in range(0, npix, step):
            x, y, z = hp.pix2vec(nside, np.arange(p, min(npix, p + step)))
            m[p:p + step] = sky(x, y, z)
        hp.write_map(d + "/map.fits", m, overwrite=True, dtype=np.float32)
        rows = width // 2
        a = np.empty((rows, width), np.float32)
        for y0 in range(0, rows, 256):
            y1 = min(rows, y0 + 256)
            a[y0:y1] = sky(*grid_directions(width, rows, y0, y1))
        write_float_tiff(d + "/sky.tif", a)
    elif what == "healpy-to-sky":
        nside, width = int(sys.argv[2]), int(sys.argv[3])
        lat, lon, scroll, d = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]), sys.argv[7]
        m = hp.read_map(d + "/map.fits", dtype=np.float32)
        t = turn(lat, lon, scroll)
        rows = width // 2
        start = time.perf_counter()
        out = np.empty((rows, width), np.float32)
        for y0 in range(0, rows, 256):
            y1 = min(rows, y0 + 256)
            tx, ty, tz = turned(t, *grid_directions(width, rows, y0, y1))
            theta, phi = hp.vec2ang(np.stack([tx.ravel(), ty.ravel(), tz.ravel()], axis=1))
            out[y0:y1] = hp.get_interp_val(m, theta, phi).reshape(y1 - y0, width)
        print("healpy HEALPix to sky: %.2f s" % (time.perf_counter() - start))
        write_float_tiff(d + "/healpy-sky.tif", out)
    elif what == "healpy-to-map":
        from scipy.ndimage import map_coordinates
        nside, width = int(sys.argv[2]), int(sys.argv[3])
        lat, lon, scroll, d = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]), sys.argv[7]
        a = read_float_tiff(d + "/sky.tif")
        rows = a.shape[0]
        t = turn(lat, lon, scroll)
        npix = 12 * nside * nside
        start = time.perf_counter()
        out = np.empty(npix, np.float32)
        step = 1 << 22
        for p in range(0, npix, step):
            x, y, z = hp.pix2vec(nside, np.arange(p, min(npix, p + step)))
            tx, ty, tz = turned(t, x, y, z)
            theta, phi = hp.vec2ang(np.stack([tx, ty, tz], axis=1))
            col = np.mod((np.pi - phi) * width / (2 * np.pi) - 0.5, width)
            row = theta * rows / np.pi - 0.5
            out[p:p + step] = map_coordinates(a, [row, col], order=1, mode="grid-wrap")
        print("healpy sky to HEALPix: %.2f s" % (time.perf_counter() - start))
        hp.write_map(d + "/healpy-map.fits", out, overwrite=True, dtype=np.float32)
    elif what == "errors-sky":
        name, width = sys.argv[2], int(sys.argv[3])
        lat, lon, scroll = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
        a = read_float_tiff(name)
        rows = width // 2
        t = turn(lat, lon, scroll)
        err = np.empty_like(a, dtype=np.float64)
        mean_err = np.empty_like(err)
        for y0 in range(0, rows, 256):
            y1 = min(rows, y0 + 256)
            err[y0:y1] = a[y0:y1] - sky(*turned(t, *grid_directions(width, rows, y0, y1)))
            total, weight = 0, 0
            for j in range(SUB):
                for i in range(SUB):
                    d, w = sub_grid_directions(width, rows, y0, y1, i, j)
                    total = total + w * sky(*turned(t, *d))
                    weight = weight + w
            mean_err[y0:y1] = a[y0:y1] - total / weight
        report(name + " against centre values", err)
        report(name + " against pixel means", mean_err)
    elif what == "errors-map":
        name, nside = sys.argv[2], int(sys.argv[3])
        lat, lon, scroll = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
        m = hp.read_map(name, dtype=np.float64)
        t = turn(lat, lon, scroll)
        npix = 12 * nside * nside
        err = np.empty(npix)
        mean_err = np.empty(npix)
        step = 1 << 20
        for p in range(0, npix, step):
            ring = np.arange(p, min(npix, p + step))
            x, y, z = hp.pix2vec(nside, ring)
            err[p:p + step] = m[p:p + step] - sky(*turned(t, x, y, z))
            children = hp.ring2nest(nside, ring)[:, None] * SUB * SUB + np.arange(SUB * SUB)[None, :]
            cx, cy, cz = hp.pix2vec(nside * SUB, children.ravel(), nest=True)
            means = sky(*turned(t, cx, cy, cz)).reshape(-1, SUB * SUB).mean(axis=1)
            mean_err[p:p + step] = m[p:p + step] - means
        report(name + " against centre values", err)
        report(name + " against pixel means", mean_err)
    else:
        sys.exit("unknown step " + what)


if __name__ == "__main__":
    main()
