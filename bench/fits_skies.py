#!/usr/bin/python3
"""FITS skies against astropy: the WCS we write, and galactic -> equatorial
CAR reprojection against astropy's reproject (see bench/fits-skies)."""
import subprocess
import sys
import time

import numpy as np
from astropy.coordinates import SkyCoord
from astropy.io import fits
from astropy.wcs import WCS
import astropy.units as u


def car_header(width, height, frame):
    """Our layout: longitude 0 in the middle, rising to the left, north up
    (FITS rows bottom first), pixel k's centre at k + 1/2."""
    lon, lat = {'galactic': ('GLON', 'GLAT'), 'equatorial': ('RA--', 'DEC-')}[frame]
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
    if frame == 'equatorial':
        h['RADESYS'] = 'ICRS'
    return h


def unit(lon_deg, lat_deg):
    lon, lat = np.radians(lon_deg), np.radians(lat_deg)
    return np.stack([np.cos(lat) * np.cos(lon), np.cos(lat) * np.sin(lon), np.sin(lat)], axis=-1)


def galactic_of_icrs():
    """The matrix carrying ICRS unit vectors onto galactic ones, from astropy."""
    axes = SkyCoord(x=[1, 0, 0], y=[0, 1, 0], z=[0, 0, 1], representation_type='cartesian', frame='icrs')
    g = axes.galactic.cartesian
    return np.stack([g.x.value, g.y.value, g.z.value])  # column j: ICRS axis j in galactic


class Sky:
    """A smooth pattern plus Gaussian stars, defined on the galactic sphere."""

    def __init__(self, width, stars=3000, seed=20261218):
        rng = np.random.default_rng(seed)
        pixel = 360.0 / width
        self.centres = unit(rng.uniform(0, 360, stars), np.degrees(np.arcsin(rng.uniform(-1, 1, stars))))
        self.sigma = np.radians(rng.uniform(0.6, 3.0, stars) * pixel)
        self.peak = rng.uniform(50, 125, stars)

    def smooth(self, v):
        return 85 + 30 * v[..., 0] + 25 * v[..., 2] ** 2 + 15 * np.sin(3 * np.arctan2(v[..., 1], v[..., 0])) * (1 - v[..., 2] ** 2)

    def render(self, width, height, to_galactic=None, supersample=3):
        """Each pixel of a CAR grid (our layout) the mean of the sky over its
        area, by supersample^2 points weighted by cos(latitude); directions
        of the grid's frame taken to galactic by `to_galactic`."""
        out = np.zeros((height, width))
        offsets = (np.arange(supersample) + 0.5) / supersample
        for r in range(height):
            total = np.zeros(width)
            weight = 0.0
            for oy in offsets:
                lat = 90 - 180 * (r + oy) / height
                w = np.cos(np.radians(lat))
                for ox in offsets:
                    lon = 180 - 360 * (np.arange(width) + ox) / width
                    v = unit(lon, np.full(width, lat))
                    if to_galactic is not None:
                        v = v @ to_galactic.T
                    total += w * self.smooth(v)
                weight += w * supersample
            out[r] = total / weight
        # Stars: each one splatted over its own box, through the same points.
        for c, s, p in zip(self.centres, self.sigma, self.peak):
            centre = c if to_galactic is None else to_galactic.T @ c
            lon_c = np.degrees(np.arctan2(centre[1], centre[0]))
            lat_c = np.degrees(np.arcsin(np.clip(centre[2], -1, 1)))
            reach = np.degrees(5 * s)
            r0 = max(0, int((90 - lat_c - reach) * height / 180))
            r1 = min(height, int((90 - lat_c + reach) * height / 180) + 2)
            for r in range(r0, r1):
                lat_row = 90 - 180 * (r + 0.5) / height
                coslat = max(np.cos(np.radians(lat_row)), 1e-9)
                span = reach / coslat + 360 / width
                if span >= 180:
                    cols = np.arange(width)
                else:
                    x = (180 - lon_c) * width / 360
                    cols = np.arange(int(np.floor(x - span * width / 360)) - 1, int(np.ceil(x + span * width / 360)) + 1) % width
                total = np.zeros(len(cols))
                weight = 0.0
                for oy in offsets:
                    lat = 90 - 180 * (r + oy) / height
                    w = np.cos(np.radians(lat))
                    for ox in offsets:
                        lon = 180 - 360 * (cols + ox) / width
                        v = unit(lon, np.full(len(cols), lat))
                        d = np.arccos(np.clip(v @ centre, -1, 1))
                        total += w * p * np.exp(-0.5 * (d / s) ** 2)
                    weight += w * supersample
                np.add.at(out[r], cols, total / weight)
        return out


def write_fits(name, ours_rows, frame):
    h = car_header(ours_rows.shape[1], ours_rows.shape[0], frame)
    fits.PrimaryHDU(np.flipud(ours_rows).astype(np.float32), header=h).writeto(name, overwrite=True)


def read_rows(name):
    with fits.open(name) as f:
        return np.flipud(f[0].data.astype(np.float64)), f[0].header


def wcs_check(ours, work):
    """astropy reads our FITS output; its WCS puts each star where we meant."""
    width, height = 512, 256
    texture = f'{work}/wcs-galactic.fits'
    write_fits(texture, np.zeros((height, width)) + 1, 'galactic')
    out = f'{work}/wcs-equatorial.fits'
    subprocess.run([ours, 'project', texture, '--to', 'equatorial', '-o', out], check=True, stdout=subprocess.DEVNULL)
    with fits.open(out) as f:
        wcs = WCS(f[0].header)
    rng = np.random.default_rng(7)
    ra = rng.uniform(0, 360, 1000)
    dec = np.degrees(np.arcsin(rng.uniform(-0.999, 0.999, 1000)))
    # Named stars too.
    ra = np.concatenate([ra, [10.684708, 83.822083, 279.234735, 101.287155, 0.0, 180.0, 359.999]])
    dec = np.concatenate([dec, [41.268750, -5.391111, 38.783689, -16.716116, 0.0, 0.0, 0.0]])
    x, y = wcs.world_to_pixel(SkyCoord(ra=ra * u.deg, dec=dec * u.deg, frame='icrs'))
    # Where we meant them: X = (180 - RA) W / 360 (mod W), Y = (90 - Dec) H / 180
    # counted from the top-left corner, pixel k covering [k, k + 1); FITS's
    # 0-based pixel centres sit at X - 1/2 and, rows bottom first, H - Y - 1/2.
    X = np.mod((180 - ra) * width / 360, width)
    Y = (90 - dec) * height / 180
    dx = np.abs(np.mod(x - (X - 0.5) + width / 2, width) - width / 2)
    dy = np.abs(y - (height - Y - 0.5))
    worst = max(dx.max(), dy.max())
    print(f'WCS: {len(ra)} directions, worst miss {worst:.2e} output px (astropy world_to_pixel vs intended)')
    if not worst < 0.01:
        sys.exit('WCS check failed')


def psnr(candidate, ideal):
    finite = np.isfinite(candidate)
    err = candidate[finite] - ideal[finite]
    rms = np.sqrt(np.mean(err ** 2))
    return rms, 20 * np.log10(255 / rms), int((~finite).sum())


def reproject_bench(ours, work, width):
    from reproject import reproject_adaptive, reproject_interp
    height = width // 2
    sky = Sky(width, stars=max(50, 3000 * width * width // (4096 * 4096)))
    t = time.perf_counter()
    texture_rows = sky.render(width, height)
    ideal = sky.render(width, height, to_galactic=galactic_of_icrs())
    print(f'Analytic sky {width} x {height} rendered in {time.perf_counter() - t:.1f} s')
    texture = f'{work}/sky-galactic.fits'
    write_fits(texture, texture_rows, 'galactic')
    target = car_header(width, height, 'equatorial')
    print()
    print(f'Galactic CAR {width} x {height} -> equatorial CAR {width} x {height}:')
    print()
    print('| tool | RMS | PSNR (dB) | NaN pixels | time (s) |')
    print('|---|---|---|---|---|')
    for f in ['bilinear', 'bicubic', 'lanczos3', 'lanczos5', 'area']:
        out = f'{work}/ours-{f}.fits'
        t = time.perf_counter()
        subprocess.run([ours, 'project', texture, '--to', 'equatorial', '--filter', f, '-o', out], check=True,
                       stdout=subprocess.DEVNULL)
        seconds = time.perf_counter() - t
        rows, _ = read_rows(out)
        rms, db, nans = psnr(rows, ideal)
        print(f'| gyrelle-cli {f} | {rms:.3f} | {db:.2f} | {nans} | {seconds:.2f} |')
    with fits.open(texture) as f:
        hdu = f[0]
        hdu.data = hdu.data.astype(np.float64)
        runs = [('reproject_interp bilinear', lambda: reproject_interp(hdu, target, shape_out=(height, width), order='bilinear')),
                ('reproject_interp bicubic', lambda: reproject_interp(hdu, target, shape_out=(height, width), order='bicubic')),
                ('reproject_adaptive', lambda: reproject_adaptive(hdu, target, shape_out=(height, width)))]
        for label, run in runs:
            t = time.perf_counter()
            data, _ = run()
            seconds = time.perf_counter() - t
            rms, db, nans = psnr(np.flipud(data), ideal)
            print(f'| astropy {label} | {rms:.3f} | {db:.2f} | {nans} | {seconds:.2f} |')


if __name__ == '__main__':
    mode, ours, work = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == 'wcs':
        wcs_check(ours, work)
    else:
        reproject_bench(ours, work, int(sys.argv[4]))
