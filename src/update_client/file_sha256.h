// The digest an update's statement gives for its archive.
#pragma once

#include <string>

// SHA-256 of a file's content in lower-case hexadecimal; empty when the file cannot be read.
std::string Sha256OfFile(const std::string& path);
