// Inside the Linux platform layer only: a tied process-group leader whose standard streams are
// descriptors of ours (pipes to a worker, say).
#pragma once

#include <string>
#include <vector>

// SpawnTiedProcess with standard input, output and error on the given descriptors (-1: the null
// device). Only these three reach the child.
int SpawnTiedProcessWithStreams(const std::string& program, const std::vector<std::string>& argv,
                                const std::vector<std::string>& extra_env, int in_fd, int out_fd, int err_fd);
