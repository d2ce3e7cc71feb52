#include "imagefiles/Cfitsio.h"

#include "platform/Exceptions.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

// The library's file name (its soname) comes from the build, which found the
// library it was configured with.
#ifndef GYRELLE_CFITSIO_LIBRARY
#define GYRELLE_CFITSIO_LIBRARY "libcfitsio.so"
#endif

namespace gyrelle::imagefiles {

namespace {

// A call's name in the library: fitsio.h's macro for the long name, spelt
// out (fits_read_key is ffgky).
#define GYRELLE_CFITSIO_SYMBOL_TEXT(name) #name
#define GYRELLE_CFITSIO_SYMBOL(name) GYRELLE_CFITSIO_SYMBOL_TEXT(name)

CfitsioCalls openCfitsio()
{
    // Local: the library's names stay out of the program's own.
    void* library = ::dlopen(GYRELLE_CFITSIO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        throw Exception(std::string("FITS files need the cfitsio library (" GYRELLE_CFITSIO_LIBRARY "), which cannot be opened")
                        + (why ? std::string(": ") + why : std::string()));
    }
    CfitsioCalls calls{};
    const auto find = [library](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
        if (!call)
            throw Exception(std::string("the cfitsio library (" GYRELLE_CFITSIO_LIBRARY ") has no ") + name);
    };
#define GYRELLE_FIND(call) find(calls.call, GYRELLE_CFITSIO_SYMBOL(call))
    GYRELLE_FIND(fits_open_diskfile);
    GYRELLE_FIND(fits_open_memfile);
    GYRELLE_FIND(fits_close_file);
    GYRELLE_FIND(fits_get_num_hdus);
    GYRELLE_FIND(fits_movabs_hdu);
    GYRELLE_FIND(fits_get_hduaddrll);
    GYRELLE_FIND(fits_get_img_paramll);
    GYRELLE_FIND(fits_read_key);
    GYRELLE_FIND(fits_hdr2str);
    GYRELLE_FIND(fits_free_memory);
    GYRELLE_FIND(fits_read_pixll);
    GYRELLE_FIND(fits_get_num_cols);
    GYRELLE_FIND(fits_get_num_rowsll);
    GYRELLE_FIND(fits_get_coltypell);
    GYRELLE_FIND(fits_read_col);
    GYRELLE_FIND(fits_make_key);
    GYRELLE_FIND(fits_get_errstatus);
    GYRELLE_FIND(fits_clear_errmsg);
#undef GYRELLE_FIND
    // The library stays open for the rest of the run.
    return calls;
}

} // namespace

const CfitsioCalls& cfitsio()
{
    static const CfitsioCalls calls = openCfitsio();
    return calls;
}

} // namespace gyrelle::imagefiles
