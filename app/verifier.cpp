#include "app/verifier.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "app/message_text.h"
#include "proof/proof.h"
#include "proof/verify.h"
#include "runtime/art/sprite_loader.h"

namespace gx::app {

namespace {

// A request holds a proof escaped as a JSON string, which may take up to six bytes for one of
// the proof's: room for the largest proof there is, and a bound on what a line may make us keep.
constexpr std::size_t kMaxRequestBytes = proof::kMaxBytes * 6 + 4096;

proof::Verdict refused(std::string reason) {
    proof::Verdict v;
    v.reason = std::move(reason);
    return v;
}

// Lines of a stream, each kept only up to a bound, read in large blocks (a request can be a
// megabyte long).
class LineReader {
public:
    LineReader(const ReadSome& read_some, std::size_t most) : read_(read_some), most_(most) {}

    // The next line without its end; false at the end of the input. `whole` tells whether the
    // line fitted within the bound (what did not fit is skipped).
    bool next(std::string& line, bool& whole) {
        line.clear();
        whole = true;
        bool any = false;
        while (true) {
            if (at_ == end_) {
                at_ = 0;
                end_ = read_(buf_, sizeof buf_);
                if (end_ == 0) return any;
            }
            any = true;
            const char* from = buf_ + at_;
            const void* nl = std::memchr(from, '\n', end_ - at_);
            std::size_t n =
                nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) : end_ - at_;
            if (line.size() + n <= most_)
                line.append(from, n);
            else
                whole = false;
            at_ += n;
            if (nl) {
                ++at_;
                return true;
            }
        }
    }

private:
    const ReadSome& read_;
    const std::size_t most_;
    char buf_[65536];
    std::size_t at_ = 0, end_ = 0;
};

proof::Verdict answer(const std::string& line, std::optional<std::string>& id) {
    using nlohmann::json;
    json request = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object())
        return refused("malformed request: not a JSON object");
    auto it = request.find("id");
    if (it == request.end() || !it->is_string())
        return refused("malformed request: no \"id\" string");
    auto text = request.find("proof");
    if (text == request.end() || !text->is_string())
        return refused("malformed request: no \"proof\" string");
    // Only a request that is whole has its id answered; a malformed one is answered with none.
    id = it->get<std::string>();
    return proof::verify(text->get_ref<const std::string&>());
}

}  // namespace

int verify_proof_file(const std::string& path, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        err << "gorlax: cannot read the proof " << shown(path, 200) << ": not a file\n";
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    // One byte beyond the largest proof and its line end is enough to know it is too large.
    std::string text(proof::kMaxBytes + 2, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        err << "gorlax: cannot read the proof " << shown(path, 200) << "\n";
        return 2;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    proof::Verdict v = proof::verify(text);
    out << proof::verdict_json(v) << '\n';
    out.flush();
    return v.ok ? 0 : 1;
}

int verify_proofs(std::istream& in, std::ostream& out) {
    std::streambuf& buf = *in.rdbuf();
    return verify_proofs(
        [&buf](char* to, std::size_t n) { return static_cast<std::size_t>(buf.sgetn(to, n)); },
        out);
}

int verify_proofs(const ReadSome& read_some, std::ostream& out) {
    // The art every replay collides with is made once, before the first request.
    shared_sprites();
    auto reader = std::make_unique<LineReader>(read_some, kMaxRequestBytes);
    std::string line;
    bool whole = true;
    while (reader->next(line, whole)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::optional<std::string> id;
        proof::Verdict v = whole ? answer(line, id) : refused("malformed request: too large");
        out << proof::worker_answer(id, v) << '\n';
        out.flush();
    }
    return 0;
}

}  // namespace gx::app
