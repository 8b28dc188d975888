// The two bridge commands. `api_request` runs in three steps: decode, check and
// consult the cache on the caller's thread; send on the HTTP client's worker;
// turn the answer into an ApiResponse and store it, still on the worker.
#include "commands.h"

#include <atomic>
#include <fstream>

#include "cache.h"
#include "http_client.h"
#include "request.h"
#include "trace.h"
#include "wire.h"

namespace pellam::bridge {

class ApiState {
 public:
  ApiState(Url base, std::shared_ptr<ResponseCache> cache, std::string ca_file)
      : base_(std::move(base)), cache_(std::move(cache)), http_(std::move(ca_file)) {}

  const Url& base() const { return base_; }
  const std::shared_ptr<ResponseCache>& cache() const { return cache_; }
  HttpClient& http() { return http_; }

 private:
  Url base_;
  std::shared_ptr<ResponseCache> cache_;
  HttpClient http_;
};

namespace {

bool loopback_host(const std::string& host) {
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

CommandOutcome failed() { return CommandOutcome::failed(std::string(kRequestFailed)); }

bool is_sign_out(std::string_view path) {
  return path == "/api/auth/sign-out" || path == "/api/auth/sign-out/";
}

void api_request(ApiState& state, const nlohmann::json& args, Completion done) {
  ApiRequest request;
  try {
    request = decode_api_request_args(args);
  } catch (const DecodeError& e) {
    done(CommandOutcome::failed(e.what()));
    return;
  }
  auto method = allowed_method(request.method);
  if (!method) {
    done(failed());
    return;
  }
  std::string key = cache_key(*method, request.path);
  bool cacheable = is_cacheable(*method, request.path);
  auto cache = state.cache();
  std::uint64_t generation = 0;
  if (cacheable) {
    auto lookup = cache->lookup(key);
    if (!lookup.ok) {
      done(failed());
      return;
    }
    if (lookup.response) {
      trace_mark("bridge.hit");
      done(CommandOutcome::answered(std::move(lookup.response)));
      return;
    }
    generation = lookup.generation;
  } else {
    cache->clear();
  }

  auto http_request = build_request(state.base(), request);
  std::string_view raw_path = std::string_view(request.path).substr(0, request.path.find('?'));
  bool sign_out = is_sign_out(http_request ? std::string_view(http_request->url.path) : raw_path);
  if (!http_request) {
    if (sign_out) state.http().clear_cookies();
    done(failed());
    return;
  }
  // Session answers are never kept: a cached one would outlive the session.
  bool storable = cacheable && !http_request->url.path.starts_with("/api/auth/");

  trace_mark("bridge.sending");
  state.http().send(
      std::move(*http_request),
      [cache, key = std::move(key), storable, generation,
       done = std::move(done)](HttpResult result) mutable {
        if (!result.ok) {
          done(failed());
          return;
        }
        auto response = std::make_shared<ApiResponse>();
        response->status = static_cast<std::uint16_t>(result.status);
        response->status_text = std::string(reason_phrase(static_cast<int>(result.status)));
        response->headers = filter_response_headers(result.header_lines);
        // The body moves on as received: base64 is made only where it is
        // written out, on the page's side of the channel.
        if (result.status != 204 && result.status != 304) response->body = std::move(result.body);
        if (result.status == 401) {
          // The session has ended: nothing fetched under it may be served again.
          cache->clear();
        } else if (storable && result.status == 200) {
          cache->store(std::move(key), response, generation);
        }
        trace_mark("bridge.answer_built");
        done(CommandOutcome::answered(std::move(response)));
      },
      sign_out);
}

}  // namespace

std::shared_ptr<ApiState> make_api_state(const std::string& base_url, std::string* error,
                                         const std::string& ca_file) {
  auto base = parse_base_url(base_url);
  if (!base || (base->scheme == "http" && !loopback_host(base->host))) {
    if (error) *error = "API base URL must be an https:// origin, or http:// on a loopback host";
    return nullptr;
  }
  // A CA file that cannot be read would fail every request as offline.
  if (!ca_file.empty() && !std::ifstream(ca_file)) {
    if (error) *error = "cannot read the CA file " + ca_file;
    return nullptr;
  }
  try {
    return std::make_shared<ApiState>(std::move(*base), std::make_shared<ResponseCache>(), ca_file);
  } catch (const std::exception& e) {
    if (error) *error = std::string("HTTP client: ") + e.what();
    return nullptr;
  }
}

bool is_bridge_command(std::string_view name) {
  return name == "api_request" || name == "clear_api_cache";
}

void run_command(const std::shared_ptr<ApiState>& state, std::string_view name,
                 const nlohmann::json& args, Completion done) {
  // `done` must run exactly once, also when something below throws.
  auto settled = std::make_shared<std::atomic<bool>>(false);
  Completion once = [settled, done = std::move(done)](CommandOutcome outcome) {
    if (settled->exchange(true)) return;
    done(std::move(outcome));
  };
  try {
    if (!state) {
      once(failed());
    } else if (name == "api_request") {
      api_request(*state, args, once);
    } else if (name == "clear_api_cache") {
      state->cache()->clear();
      once(CommandOutcome::done());
    } else {
      once(CommandOutcome::failed("unknown command `" + std::string(name) + "`"));
    }
  } catch (...) {
    once(failed());
  }
}

std::string outcome_value_json(const CommandOutcome& outcome) {
  return outcome.response ? response_json_text(*outcome.response) : "null";
}

}  // namespace pellam::bridge
