// What travels between the batch coordinator and its workers: one request line per item, one answer
// line per request, and the worker's loop that answers them.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "batch/batch_manifest.h"

// The request line for `item`. Paths travel hex-encoded so that any bytes survive the JSON.
std::string RequestLine(const BatchItem& item);

// The answer to one request line: the grading result as GradeResultJson gives it, or
// {"error": "..."} when the request is unreadable or grading failed.
std::string AnswerRequest(const std::string& request);

// {"error": message} as one line of JSON.
std::string ErrorAnswer(const std::string& message);

// A worker: answers every request line of `in` on `out`, one line each, flushed at once, until `in`
// ends. With `office_folder`, legacy documents are converted by the office kept there, which every
// worker shares. Returns the exit code.
int ServeBatchRequests(std::istream& in, std::ostream& out, const std::string& office_folder);
