#!/usr/bin/python3
"""astropy's reproject turning an equirectangular BMP, for bench/filter-quality.

Usage: reproject_sky.py TEXTURE OUT METHOD WIDTH M00 M01 … M22
  TEXTURE, OUT: both 24-bit BMP, or both RGB TIFF (8 or 16 bits or float,
     read and written through GDAL): the output keeps the texture's depth,
     rounded to its integer levels, or kept as computed for float
  METHOD: bilinear or bicubic (reproject_interp), adaptive (reproject_adaptive)
  M: the turn as "sky_quality turn" prints it, texture direction = M · output
     direction, row by row; the output is WIDTH × WIDTH/2.

Both pictures are plate carrée (CAR) grids over the whole sphere, longitude
−180 … 180 left to right and latitude 90 … −90 top to bottom, pixel k's
centre at k + ½. The texture's WCS is the plain one; the output's native
frame is the output's geographic frame, turned onto the texture's (its
"celestial" frame) by CRVAL, LONPOLE and LATPOLE read off M. reproject knows
no sphere beyond the picture's edges, so the texture is padded first: columns
wrapped round and rows continued across the poles (half a turn round), as
far as the widest kernel reaches.
"""
import sys

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
from PIL import Image
from reproject import reproject_adaptive, reproject_interp

PAD = 8


def car(width, rows, crpix1, crpix2, crval=(0.0, 0.0), lonpole=None, latpole=None):
    h = fits.Header()
    h["NAXIS"] = 2
    h["NAXIS1"], h["NAXIS2"] = width, rows
    h["CTYPE1"], h["CTYPE2"] = "RA---CAR", "DEC--CAR"
    h["CUNIT1"], h["CUNIT2"] = "deg", "deg"
    h["CRVAL1"], h["CRVAL2"] = crval
    h["CRPIX1"], h["CRPIX2"] = crpix1, crpix2
    h["CDELT1"], h["CDELT2"] = 360.0 / width, -180.0 / rows
    if lonpole is not None:
        h["LONPOLE"] = lonpole
    if latpole is not None:
        h["LATPOLE"] = latpole
    return WCS(h)


def main():
    texture, out, method = sys.argv[1], sys.argv[2], sys.argv[3]
    out_width = int(sys.argv[4])
    out_rows = out_width // 2
    m = np.array([float(v) for v in sys.argv[5:14]]).reshape(3, 3)
    deep = not texture.lower().endswith(".bmp")
    if deep:
        from osgeo import gdal

        gdal.UseExceptions()
        source_file = gdal.Open(texture)
        kind = source_file.GetRasterBand(1).DataType
        pixels = np.stack([source_file.GetRasterBand(b + 1).ReadAsArray() for b in range(3)], axis=2).astype(np.float64)
    else:
        pixels = np.asarray(Image.open(texture).convert("RGB")).astype(np.float64)
    rows, width, _ = pixels.shape
    # Rows past a pole continue half a turn round, then columns wrap.
    top = np.roll(pixels[:PAD][::-1], width // 2, axis=1)
    bottom = np.roll(pixels[-PAD:][::-1], width // 2, axis=1)
    tall = np.concatenate([top, pixels, bottom])
    padded = np.concatenate([tall[:, -PAD:], tall, tall[:, :PAD]], axis=1)
    source = car(width, rows, width / 2 + 0.5 + PAD, rows / 2 + 0.5 + PAD)
    source.pixel_shape = (padded.shape[1], padded.shape[0])

    degree = 180 / np.pi
    reference = m[:, 0]  # the output's (0, 0) in the texture's frame
    crval = (np.arctan2(reference[1], reference[0]) * degree, np.arcsin(np.clip(reference[2], -1, 1)) * degree)
    lonpole = np.arctan2(m[2, 1], m[2, 0]) * degree  # the texture's pole in the output's frame
    latpole = np.arcsin(np.clip(m[2, 2], -1, 1)) * degree  # the output's pole in the texture's frame
    target = car(out_width, out_rows, out_width / 2 + 0.5, out_rows / 2 + 0.5, crval, lonpole, latpole)

    result = np.zeros((out_rows, out_width, 3))
    for c in range(3):
        if method == "adaptive":
            channel, _ = reproject_adaptive((padded[:, :, c], source), target, shape_out=(out_rows, out_width))
        else:
            channel, _ = reproject_interp((padded[:, :, c], source), target, shape_out=(out_rows, out_width), order=method)
        result[:, :, c] = np.nan_to_num(channel)
    if not deep:
        Image.fromarray(np.clip(np.floor(result + 0.5), 0, 255).astype(np.uint8)).save(out, format="BMP")
        return
    if kind == gdal.GDT_Float32:
        samples = result.astype(np.float32)
    else:
        top = 255 if kind == gdal.GDT_Byte else 65535
        samples = np.clip(np.floor(result + 0.5), 0, top)
    target_file = gdal.GetDriverByName("GTiff").Create(out, out_width, out_rows, 3, kind, options=["PHOTOMETRIC=RGB"])
    for c in range(3):
        target_file.GetRasterBand(c + 1).WriteArray(samples[:, :, c])
    target_file = None


if __name__ == "__main__":
    main()
