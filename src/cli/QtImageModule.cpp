/*
 * Locates the Qt image module, loads it and hands out its function table. The candidate paths are
 * tried in order, and the first module with the expected version wins; the reasons for the others
 * are gathered into one message. The outcome, good or bad, is kept for the life of the process.
 */
#include "cli/QtImageModule.h"

#include "platform/Exceptions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef GYRELLE_QTIMAGE_DIR
#define GYRELLE_QTIMAGE_DIR "../lib/gyrelle"
#endif

namespace gyrelle::cli {

namespace {

// The folder of the running executable, with its final '/', or "" when the
// system does not tell.
std::string executableFolder()
{
    std::vector<char> path(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return std::string();
        // readlink neither ends the text with a null nor reports truncation, so a result that
        // fills the buffer may be cut short and is read again into one twice as large.
        if (size_t(n) < path.size()) {
            const std::string exe(path.data(), size_t(n));
            // Keeps the slash: "/opt/bin/tool" gives "/opt/bin/".
            return exe.substr(0, exe.rfind('/') + 1);
        }
        path.resize(path.size() * 2);
    }
}

// Either the table, or a null pointer and the text saying why there is none.
struct Loaded {
    const QtImageCodec* codec = nullptr;
    std::string problem;
};

Loaded load()
{
    const std::string folder = executableFolder();
    if (folder.empty())
        return {nullptr, "the executable's folder is unknown"};
    const std::string installed = std::string(GYRELLE_QTIMAGE_DIR);
    const std::vector<std::string> candidates = {
        folder + kQtImageModuleName,
        (installed.front() == '/' ? installed : folder + installed) + "/" + kQtImageModuleName,
    };
    std::string problems;
    for (const std::string& candidate : candidates) {
        // RTLD_NOW resolves the module's undefined symbols here, so an unresolved function is
        // reported now instead of at its first call. RTLD_LOCAL keeps its symbols out of the
        // lookup for libraries loaded later.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Read once and kept, as dlerror clears its message when called.
            const char* error = dlerror();
            problems += (problems.empty() ? "" : "; ") + std::string(error ? error : candidate);
            continue;
        }
        using Entry = const QtImageCodec* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, kQtImageEntryName));
        const QtImageCodec* codec = entry ? entry() : nullptr;
        if (codec && codec->version == kQtImageCodecVersion)
            return {codec, std::string()};
        // A module of another build: its table cannot be trusted. It stays
        // mapped, as unloading a library that has started Qt is not safe.
        problems += (problems.empty() ? "" : "; ") + candidate + ": not a module of this version";
    }
    return {nullptr, problems};
}

} // namespace

const QtImageCodec& QtImageModule()
{
    // A function-local static is initialised once, even with several threads calling. A failed
    // load is kept too: later calls throw the same message without trying again.
    static const Loaded loaded = load();
    if (!loaded.codec)
        throw Exception("PNG, JPEG and TIFF need the Qt image module " + std::string(kQtImageModuleName)
                        + ", which could not be loaded (" + loaded.problem + ")");
    return *loaded.codec;
}

} // namespace gyrelle::cli
