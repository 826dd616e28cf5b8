// The office's scripting connection (UNO), kept in a library of its own that is opened only when a
// legacy document is converted: a program that never converts one never loads LibreOffice's
// runtime. Nothing here names a UNO type.
#pragma once

#include <memory>
#include <string>

// A connection to one running office.
class OfficeSession {
 public:
  virtual ~OfficeSession() = default;

  // Loads `input` (a file URL) with the given load settings and stores it through `filter` at
  // `output` (a file URL), when the loaded document offers `document_service`. Returns 1 when it
  // was stored, 0 when the document failed (the office lives on), -1 when the connection went away.
  virtual int convert(const std::string& input_url, const std::string& output_url, const std::string& filter,
                      const std::string& document_service, std::string* error) = 0;
};

class OfficeBinding {
 public:
  virtual ~OfficeBinding() = default;

  // Connects to the office that accepts on `pipe_name`. Returns null with *listening false when no
  // office listens there yet, or null with *error for any other failure.
  virtual std::unique_ptr<OfficeSession> connect(const std::string& pipe_name, bool* listening,
                                                 std::string* error) = 0;
};

// The binding for the office installed in `program_folder`, opened on the first call and kept for
// the process's life. Null with *error when the library cannot be opened.
OfficeBinding* LoadOfficeBinding(const std::string& program_folder, std::string* error);

// The name of the entry point the binding library exports: OfficeBinding* (const char* program_folder).
#define QUIZHOST_OFFICE_BINDING_ENTRY "QuizhostOfficeBinding"
#define QUIZHOST_OFFICE_BINDING_LIBRARY "libquizhost-office.so"
