#!/usr/bin/python3
# Makes the table of FitsWcsTest.cpp: astropy's own reading of the world
# coordinates this program writes into an equirectangular FITS, for a few
# pixels. The header below is the one the writer makes (the test checks it
# card for card); astropy, not this program, turns pixels into directions.
#   /usr/bin/python3 tests/imagefiles/fits_wcs_table.py
from astropy.io import fits
from astropy.wcs import WCS

def header(width, height, lon, lat, extra):
    h = fits.Header()
    h['NAXIS'] = 2
    h['NAXIS1'] = width
    h['NAXIS2'] = height
    h['CTYPE1'] = lon + '-CAR'
    h['CTYPE2'] = lat + '-CAR'
    h['CRPIX1'] = width / 2 + 0.5
    h['CRPIX2'] = height / 2 + 0.5
    h['CRVAL1'] = 0.0
    h['CRVAL2'] = 0.0
    h['CDELT1'] = -360.0 / width
    h['CDELT2'] = 180.0 / height
    h['CUNIT1'] = 'deg'
    h['CUNIT2'] = 'deg'
    h['LONPOLE'] = 0.0
    h['LATPOLE'] = 90.0
    for k, v in extra.items():
        h[k] = v
    return h

cases = [
    ('galactic 16 x 8', 16, 8, 'GLON', 'GLAT', {}, [(0, 0), (7, 3), (8, 4), (15, 7), (3, 6)]),
    ('equatorial 4096 x 2048', 4096, 2048, 'RA--', 'DEC-', {'RADESYS': 'ICRS'},
     [(0, 0), (2047, 1023), (2048, 1024), (4095, 2047), (1926, 554), (1085, 1810)]),
]
for name, w, h, lon, lat, extra, pixels in cases:
    wcs = WCS(header(w, h, lon, lat, extra))
    print('//', name, ': our column k, row r (centre k + 0.5, r + 0.5) -> astropy lon, lat')
    for k, r in pixels:
        # Our row r is stored as FITS row h - 1 - r (0-based, bottom first).
        world = wcs.pixel_to_world_values(k, h - 1 - r)
        print('{%d, %d, %d, %d, %.12f, %.12f},' % (w, h, k, r, float(world[0]), float(world[1])))
