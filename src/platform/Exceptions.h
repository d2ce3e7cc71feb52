#pragma once
// The error kinds every command can raise. Each carries the exact text the user
// sees; the error box (app/) adds the closing full stop.
#include <stdexcept>
#include <string>

namespace gyrelle {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
    // The whole text, also past a NUL byte that a quoted input may hold
    // (what() would end there).
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// Number texts that do not parse.
class EConvertError : public Exception { using Exception::Exception; };

// Floating-point faults of the checked arithmetic.
class EMathError : public Exception { using Exception::Exception; };
class EInvalidFloatOperation : public EMathError {
public:
    EInvalidFloatOperation() : EMathError("Opération en virgule flottante incorrecte") {}
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Division par zéro en virgule flottante") {}
};
class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Débordement en virgule flottante") {}
};

// An operation that the object in hand cannot do (pixels of a picture without a bitmap).
class EUnsupportedOperation : public Exception { using Exception::Exception; };

// Files and streams.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& name)
        : Exception("Impossible d'ouvrir le fichier " + name) {}
};
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const std::string& name)
        : Exception("Impossible de créer le fichier " + name) {}
};
class EReadError : public Exception {
public:
    EReadError() : Exception("Erreur de lecture du flux") {}
};
class EWriteError : public Exception {
public:
    EWriteError() : Exception("Erreur d'écriture dans le flux") {}
};

// Pictures.
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Mémoire insuffisante") {}
};

namespace messages {
inline constexpr const char* kBadBitmap = "Image bitmap incorrecte";
inline constexpr const char* kBadIcon = "Image icône incorrecte";
inline constexpr const char* kBadMetafile = "MetaFichier incorrect";
inline constexpr const char* kNoBitmap = "Impossible de modifier que les images comportant un bitmap";
inline std::string unknownExtension(const std::string& ext)
{
    return "Extension de fichier graphique inconnue (." + ext + ")";
}
inline std::string notAFloat(const std::string& text)
{
    return "'" + text + "' n'est pas une valeur en virgule flottante correcte";
}
inline std::string notAnInteger(const std::string& text)
{
    return "'" + text + "' n'est pas une valeur entière correcte";
}
} // namespace messages

} // namespace gyrelle
