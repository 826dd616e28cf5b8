// A stand-in batch worker for the worker pool's tests: it answers each request by what the request's
// candidate path (hex-encoded, as requests carry paths) says, so that a test can make a worker
// answer, answer nonsense, answer several lines late, or die in the middle of an item.
//   ok:N      answers {"status": 0, "score": N}
//   garbage   answers a line that is not JSON
//   exit:N    ends with exit code N without answering
//   slow      answers after half a second
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string HexField(const std::string& request, const std::string& key) {
  std::string mark = "\"" + key + "\":\"";
  std::size_t at = request.find(mark);
  if (at == std::string::npos) return {};
  at += mark.size();
  std::string hex = request.substr(at, request.find('"', at) - at), bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

int main() {
  std::string request;
  while (std::getline(std::cin, request)) {
    std::string what = HexField(request, "candidate");
    if (what.rfind("exit:", 0) == 0) return std::atoi(what.c_str() + 5);
    if (what == "garbage") {
      std::cout << "this is not JSON" << std::endl;
      continue;
    }
    if (what == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string score = what.rfind("ok:", 0) == 0 ? what.substr(3) : "0";
    std::cout << "{\"status\": 0, \"score\": " << score << "}" << std::endl;
  }
  return 0;
}
