#pragma once
// cfitsio, opened the first time a FITS or HEALPix file needs it.
//
// The library comes with its network drivers' dependencies (libcurl and a TLS
// stack: some thirty libraries), whose loading and start-up cost every run of
// the program about 15 ms and 8 MB before main(), though most runs never read
// a FITS file. So the program is not linked to it: the calls below are found
// in the library when first asked for, and the program starts as fast as it
// would without FITS.
//
// Each member carries cfitsio's own long name (fitsio.h spells it as the
// library's short one), so a call reads as the library's manual writes it:
//     cfitsio().fits_read_key(file, TDOUBLE, "BSCALE", &bscale, nullptr, &status);
#include <fitsio.h>

namespace gyrelle::imagefiles {

struct CfitsioCalls {
    decltype(&::fits_open_diskfile) fits_open_diskfile;
    decltype(&::fits_open_memfile) fits_open_memfile;
    decltype(&::fits_close_file) fits_close_file;
    decltype(&::fits_get_num_hdus) fits_get_num_hdus;
    decltype(&::fits_movabs_hdu) fits_movabs_hdu;
    decltype(&::fits_get_hduaddrll) fits_get_hduaddrll;
    decltype(&::fits_get_img_paramll) fits_get_img_paramll;
    decltype(&::fits_read_key) fits_read_key;
    decltype(&::fits_hdr2str) fits_hdr2str;
    decltype(&::fits_free_memory) fits_free_memory;
    decltype(&::fits_read_pixll) fits_read_pixll;
    decltype(&::fits_get_num_cols) fits_get_num_cols;
    decltype(&::fits_get_num_rowsll) fits_get_num_rowsll;
    decltype(&::fits_get_coltypell) fits_get_coltypell;
    decltype(&::fits_read_col) fits_read_col;
    decltype(&::fits_make_key) fits_make_key;
    decltype(&::fits_get_errstatus) fits_get_errstatus;
    decltype(&::fits_clear_errmsg) fits_clear_errmsg;
};

// The calls, the library opened on the first use (thread-safe). Throws an
// Exception naming the library if it cannot be opened or lacks a call.
const CfitsioCalls& cfitsio();

} // namespace gyrelle::imagefiles
