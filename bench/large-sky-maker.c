/* The inputs of bench/large-skies, made a tile at a time so that a sky of any
 * size costs a few megabytes of memory:
 *
 *   large-sky-maker texture OUT W H
 *       an 8-bit RGB tiled BigTIFF (256 x 256 tiles, deflate): slow waves of
 *       colour under per-pixel grain, so that it compresses as poorly as a
 *       photographed sky's grain does (to about nine tenths), not to nothing;
 *   large-sky-maker index OUT W H LAT LON SCROLL
 *       for libvips' mapim: a two-band float BigTIFF giving, for each output
 *       pixel, the texture position its centre comes from under a turn of
 *       the sphere by the three angles (degrees). The same kind of turn as
 *       project's, not the same one: libvips is timed, not compared;
 *   large-sky-maker same A B
 *       whether two TIFFs of one size and form hold the same pixels (exit 0)
 *       or not (exit 1), and, as a line, how many rows and pieces (strips or
 *       tiles) differ, decoded and as stored: two files can hold the same
 *       pixels in other bytes when a compressor encodes a piece otherwise.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>

enum { kTile = 256 };

static TIFF* create(const char* name, uint32_t w, uint32_t h, int bands, int bits, int format)
{
    TIFF* tif = TIFFOpen(name, "w8");
    if (!tif) {
        fprintf(stderr, "large-sky-maker: cannot create %s\n", name);
        exit(1);
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bands);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bands == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    if (format == SAMPLEFORMAT_IEEEFP)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT);
    if (bands == 2) {
        uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    return tif;
}

static uint32_t hash(uint32_t x, uint32_t y, uint32_t c)
{
    uint32_t v = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return v;
}

static void texture(const char* name, uint32_t w, uint32_t h)
{
    TIFF* tif = create(name, w, h, 3, 8, SAMPLEFORMAT_UINT);
    uint8_t* tile = malloc((size_t)kTile * kTile * 3);
    const double pi = 3.14159265358979323846;
    for (uint32_t ty = 0; ty < h; ty += kTile)
        for (uint32_t tx = 0; tx < w; tx += kTile) {
            for (uint32_t r = 0; r < kTile; ++r)
                for (uint32_t c = 0; c < kTile; ++c) {
                    const uint32_t x = tx + c, y = ty + r;
                    const double u = (double)x / w, v = (double)y / h;
                    for (uint32_t k = 0; k < 3; ++k) {
                        const double wave = 60 * sin(2 * pi * (3 * u + 0.1 * k)) * cos(2 * pi * 2 * v)
                                            + 30 * sin(2 * pi * (17 * u + 11 * v + 0.3 * k));
                        const int grain = (int)(hash(x, y, k) & 15) - 8;
                        int s = 128 + (int)wave + grain;
                        tile[((size_t)r * kTile + c) * 3 + k] = (uint8_t)(s < 0 ? 0 : s > 255 ? 255 : s);
                    }
                }
            if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile, (tmsize_t)kTile * kTile * 3) < 0)
                exit(1);
        }
    free(tile);
    if (!TIFFWriteDirectory(tif))
        exit(1);
    TIFFClose(tif);
}

static void index_image(const char* name, uint32_t w, uint32_t h, double lat, double lon, double scroll)
{
    TIFF* tif = create(name, w, h, 2, 32, SAMPLEFORMAT_IEEEFP);
    float* tile = malloc((size_t)kTile * kTile * 2 * sizeof(float));
    const double pi = 3.14159265358979323846, d = pi / 180;
    /* The turn: about z by the scroll, about y by the latitude, about z by the longitude. */
    const double a = scroll * d, b = lat * d, g = lon * d;
    const double rz1[3][3] = {{cos(a), -sin(a), 0}, {sin(a), cos(a), 0}, {0, 0, 1}};
    const double ry[3][3] = {{cos(b), 0, sin(b)}, {0, 1, 0}, {-sin(b), 0, cos(b)}};
    const double rz2[3][3] = {{cos(g), -sin(g), 0}, {sin(g), cos(g), 0}, {0, 0, 1}};
    double m1[3][3], m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m1[i][j] = 0;
            for (int k = 0; k < 3; ++k) m1[i][j] += ry[i][k] * rz1[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m[i][j] = 0;
            for (int k = 0; k < 3; ++k) m[i][j] += rz2[i][k] * m1[k][j];
        }
    for (uint32_t ty = 0; ty < h; ty += kTile)
        for (uint32_t tx = 0; tx < w; tx += kTile) {
            for (uint32_t r = 0; r < kTile; ++r) {
                const double phi = pi / 2 - pi * (ty + r + 0.5) / h;
                for (uint32_t c = 0; c < kTile; ++c) {
                    const double lambda = 2 * pi * (tx + c + 0.5) / w - pi;
                    const double p[3] = {cos(phi) * cos(lambda), cos(phi) * sin(lambda), sin(phi)};
                    double q[3];
                    for (int i = 0; i < 3; ++i) q[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2];
                    double x = (atan2(q[1], q[0]) + pi) / (2 * pi) * w;
                    const double y = (pi / 2 - asin(q[2] > 1 ? 1 : q[2] < -1 ? -1 : q[2])) / pi * h;
                    if (x >= w) x -= w;
                    tile[((size_t)r * kTile + c) * 2] = (float)x;
                    tile[((size_t)r * kTile + c) * 2 + 1] = (float)(y < h ? y : h - 0.5);
                }
            }
            if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile,
                                     (tmsize_t)kTile * kTile * 2 * sizeof(float)) < 0)
                exit(1);
        }
    free(tile);
    if (!TIFFWriteDirectory(tif))
        exit(1);
    TIFFClose(tif);
}

static int same(const char* nameA, const char* nameB)
{
    TIFF* a = TIFFOpen(nameA, "r");
    TIFF* b = TIFFOpen(nameB, "r");
    if (!a || !b)
        return 2;
    uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
    TIFFGetField(a, TIFFTAG_IMAGEWIDTH, &wa);
    TIFFGetField(a, TIFFTAG_IMAGELENGTH, &ha);
    TIFFGetField(b, TIFFTAG_IMAGEWIDTH, &wb);
    TIFFGetField(b, TIFFTAG_IMAGELENGTH, &hb);
    if (wa != wb || ha != hb || TIFFIsTiled(a) || TIFFIsTiled(b) || TIFFScanlineSize64(a) != TIFFScanlineSize64(b)) {
        printf("other sizes or forms\n");
        return 1;
    }
    /* The pieces as stored, then the rows decoded. */
    const uint32_t pieces = TIFFNumberOfStrips(a);
    uint64_t storedDiffer = 0;
    if (pieces == TIFFNumberOfStrips(b)) {
        uint64_t *ca = 0, *cb = 0;
        TIFFGetField(a, TIFFTAG_STRIPBYTECOUNTS, &ca);
        TIFFGetField(b, TIFFTAG_STRIPBYTECOUNTS, &cb);
        uint64_t most = 0;
        for (uint32_t s = 0; s < pieces; ++s)
            most = ca[s] > most ? ca[s] : most;
        uint8_t* pa = malloc(most ? most : 1);
        uint8_t* pb = malloc(most ? most : 1);
        for (uint32_t s = 0; s < pieces; ++s)
            if (ca[s] != cb[s] || TIFFReadRawStrip(a, s, pa, (tmsize_t)ca[s]) < 0
                || TIFFReadRawStrip(b, s, pb, (tmsize_t)cb[s]) < 0 || memcmp(pa, pb, ca[s]) != 0)
                ++storedDiffer;
        free(pa);
        free(pb);
    }
    const tmsize_t rowBytes = TIFFScanlineSize64(a);
    uint8_t* ra = malloc((size_t)rowBytes);
    uint8_t* rb = malloc((size_t)rowBytes);
    uint64_t rowsDiffer = 0;
    for (uint32_t y = 0; y < ha; ++y) {
        if (TIFFReadScanline(a, ra, y, 0) < 0 || TIFFReadScanline(b, rb, y, 0) < 0)
            return 2;
        rowsDiffer += memcmp(ra, rb, (size_t)rowBytes) != 0;
    }
    free(ra);
    free(rb);
    TIFFClose(a);
    TIFFClose(b);
    printf("%llu rows differ; %llu of %u strips differ as stored\n", (unsigned long long)rowsDiffer,
           (unsigned long long)storedDiffer, pieces);
    return rowsDiffer == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "same") == 0)
        return same(argv[2], argv[3]);
    if (argc == 5 && strcmp(argv[1], "texture") == 0) {
        texture(argv[2], (uint32_t)strtoul(argv[3], 0, 10), (uint32_t)strtoul(argv[4], 0, 10));
        return 0;
    }
    if (argc == 8 && strcmp(argv[1], "index") == 0) {
        index_image(argv[2], (uint32_t)strtoul(argv[3], 0, 10), (uint32_t)strtoul(argv[4], 0, 10), atof(argv[5]),
                    atof(argv[6]), atof(argv[7]));
        return 0;
    }
    fprintf(stderr, "usage: large-sky-maker texture OUT W H | index OUT W H LAT LON SCROLL | same A B\n");
    return 2;
}
