#pragma once
// HEALPix FITS files for the tests and the fuzzer's seeds: maps as this
// program writes them, and tables made with cfitsio itself in the forms
// other tools write (vector columns, integers with TNULL and scaling, pixel
// lists of partial maps), or broken on purpose.
#include "imagefiles/HealpixFile.h"
#include "platform/AtomicFile.h"

#include <fitsio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gyrelle::imagefiles::testing {

class MemorySink final : public FileSink {
public:
    void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    void overwrite(uint64_t offset, const uint8_t* data, size_t size) override
    {
        std::memcpy(bytes.data() + offset, data, size);
    }
    std::vector<uint8_t> bytes;
};

// A map as writeHealpixFile writes it: `values` pixel-major, channels a pixel.
inline std::vector<uint8_t> WrittenMap(const HealpixWriteForm& form, const std::vector<float>& values,
                                       int64_t piece = 7)
{
    MemorySink sink;
    writeHealpixFile(sink, form, piece, [&](int64_t first, int64_t count, float* out) {
        std::memcpy(out, values.data() + first * form.channels, size_t(count * form.channels) * sizeof(float));
    });
    return sink.bytes;
}

struct TableColumn {
    std::string name;
    std::string form;           // TFORM: "E", "D", "J", "1024E", "K"…
    std::vector<double> values; // written through cfitsio's conversion to the column's type
};

struct TableFile {
    std::vector<std::pair<std::string, std::string>> texts;    // header keywords with text values
    std::vector<std::pair<std::string, long long>> integers;   // … with integer values
    std::vector<std::pair<std::string, double>> reals;         // … with real values (TSCALn, TZEROn)
    std::vector<TableColumn> columns;
    long long rows = 0;
};

// The file's bytes, made by cfitsio in memory: an empty primary HDU and the table.
inline std::vector<uint8_t> TableBytes(const TableFile& t)
{
    void* memory = std::malloc(2880);
    size_t size = 2880;
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_memfile(&f, &memory, &size, 2880, std::realloc, &status);
    std::vector<std::string> names, forms;
    for (const TableColumn& c : t.columns) {
        names.push_back(c.name);
        forms.push_back(c.form);
    }
    std::vector<char*> n, fm;
    for (size_t i = 0; i < names.size(); ++i) {
        n.push_back(names[i].data());
        fm.push_back(forms[i].data());
    }
    fits_create_tbl(f, BINARY_TBL, t.rows, int(n.size()), n.data(), fm.data(), nullptr, "MAP", &status);
    for (const auto& [key, value] : t.texts)
        fits_update_key(f, TSTRING, key.c_str(), const_cast<char*>(value.c_str()), nullptr, &status);
    for (auto [key, value] : t.integers) fits_update_key(f, TLONGLONG, key.c_str(), &value, nullptr, &status);
    for (auto [key, value] : t.reals) fits_update_key(f, TDOUBLE, key.c_str(), &value, nullptr, &status);
    // Scaling keywords take effect once the header is read again.
    fits_set_hdustruc(f, &status);
    for (size_t i = 0; i < t.columns.size(); ++i) {
        std::vector<double> v = t.columns[i].values;
        if (!v.empty()) fits_write_col(f, TDOUBLE, int(i + 1), 1, 1, LONGLONG(v.size()), v.data(), &status);
    }
    fits_close_file(f, &status);
    if (status) {
        std::free(memory);
        throw std::runtime_error("cfitsio could not make the fixture: status " + std::to_string(status));
    }
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    std::free(memory);
    return bytes;
}

} // namespace gyrelle::imagefiles::testing
