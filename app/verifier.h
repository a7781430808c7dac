#pragma once
// gorlax --verify-proof FILE and gorlax --verify-proofs: the verifier of run proofs as the
// command line offers it. Neither opens a window, a sound device, the network or a save folder.
#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

namespace gx::app {

// Replays the proof in `path` and prints the verdict on `out` as one line of JSON. The exit
// status: 0 accepted, 1 refused, 2 when the file cannot be read (with a message on `err`).
int verify_proof_file(const std::string& path, std::ostream& out, std::ostream& err);

// Reads what input there is, at most `n` bytes, waiting only while there is none; 0 at its end.
using ReadSome = std::function<std::size_t(char* to, std::size_t n)>;

// The worker: one request a line, {"id": "<any string>", "proof": "<proof text>"}, one answer
// a line, in order, each flushed as soon as it is known; ends at the end of the input.
int verify_proofs(const ReadSome& read_some, std::ostream& out);
// The same over a stream that holds the whole input (a file, a string).
int verify_proofs(std::istream& in, std::ostream& out);

}  // namespace gx::app
