#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gyrelle {

// Writes the bytes to a new file in the target's folder and renames it over
// the target, so that neither a shortened file nor a destroyed older file is
// ever left behind. "Impossible de créer le fichier %s" when the file cannot
// be created or put in place, "Erreur d'écriture dans le flux" when writing
// fails; the temporary file is removed in both cases.
void writeFileAtomically(const std::string& fileName, const std::vector<uint8_t>& bytes);

} // namespace gyrelle
