/*
 * Creates a uniquely named directory on construction and deletes it on destruction; the file
 * helpers take names relative to it and resolve them through operator/.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gyrelle::test {

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string.
        std::string pattern = testing::TempDir() + "gyrelle-XXXXXX";
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // The error_code overloads report failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        // Gives the owner full rights again on the top folder alone, since a test that took them
        // away would block the removal.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // The temporary stream closes at the end of this statement, so a read straight afterwards
        // sees the bytes.
        std::ofstream(*this / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string& name) const
    {
        std::ifstream in(*this / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

} // namespace gyrelle::test
