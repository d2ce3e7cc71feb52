#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gyrelle {

// The whole content of a file. "Impossible d'ouvrir le fichier %s" (with the
// name as passed) when it cannot be opened or is not a regular file;
// "Erreur de lecture du flux" when reading fails part-way.
std::vector<uint8_t> readFileBytes(const std::string& fileName);

} // namespace gyrelle
