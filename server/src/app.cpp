#include "app.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <filesystem>

#include <stdexcept>

#include "files.h"
#include "text.h"

namespace pellam {

App::App(Config cfg, std::vector<FaultRule> faults)
    : cfg_(std::move(cfg)), db_(cfg_.db_path), server_(cfg_.guard) {
  if (cfg_.tls_cert.empty() != cfg_.tls_key.empty())
    throw std::runtime_error("HTTPS needs both a certificate (--tls-cert) and its key (--tls-key)");
  if (cfg_.tls()) server_.use_tls(tls::Context::load(cfg_.tls_cert, cfg_.tls_key));
  faults_.set(std::move(faults));
  server_.set_payload_max_length(cfg_.max_upload_bytes + kMultipartRoom);
  server_.set_keep_alive_max_count(1000);
  // SO_REUSEADDR only: a restart binds again while connections of the last
  // run (or of any other local server on this port) sit in TIME_WAIT, and a
  // second live server on the same port still fails to bind. The library's
  // default on Linux is SO_REUSEPORT alone, which gets both of these wrong.
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // An answer leaves in more than one write (headers, then body): without
    // this the second write waits for the client's delayed acknowledgement,
    // about 40 ms on every request of a kept-alive connection. Accepted
    // sockets inherit it from the listening one.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
  });
  // The documents and outbox folders are made private before anything (the
  // seed included) writes into them.
  if (!cfg_.data_dir.empty()) {
    std::error_code ec;
    files::private_dirs(std::filesystem::path(cfg_.data_dir) / "documents", ec);
  }
  api_ = std::make_unique<Api>(server_, db_, cfg_, faults_, limits_);
  register_auth_routes(*api_);
  register_case_routes(*api_);
  register_label_routes(*api_);
  register_constituent_routes(*api_);
  register_contact_routes(*api_);
  register_template_routes(*api_);
  register_dashboard_routes(*api_);

  if (cfg_.test_control) {
    auto loopback_only = [](const httplib::Request& req, httplib::Response& res) {
      if (req.remote_addr == "127.0.0.1" || req.remote_addr == "::1") return true;
      res.status = 403;
      res.set_content(error_body("forbidden", "Test control answers only on loopback.").dump(), kJson);
      return false;
    };
    server_.Get("/__test/faults", [this, loopback_only](const httplib::Request& req, httplib::Response& res) {
      if (!loopback_only(req, res)) return;
      res.set_content(json{{"faults", faults_.list()}}.dump(), kJson);
    });
    // Replaces the fault rules: {"faults": ["404:/api/crm/inbox/views", "500:PATCH /api/crm/cases/*"]}.
    server_.Post("/__test/faults", [this, loopback_only](const httplib::Request& req, httplib::Response& res) {
      if (!loopback_only(req, res)) return;
      auto body = json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object() || !body.contains("faults") || !body["faults"].is_array()) {
        res.status = 400;
        res.set_content(error_body("bad_request", "Send {\"faults\": [rules]}.").dump(), kJson);
        return;
      }
      std::vector<FaultRule> rules;
      for (auto& f : body["faults"]) {
        std::string err;
        auto rule = f.is_string() ? parse_fault(f.get<std::string>(), err) : std::nullopt;
        if (!rule) {
          res.status = 400;
          res.set_content(error_body("bad_fault", err.empty() ? "Faults are strings." : err).dump(), kJson);
          return;
        }
        rules.push_back(*rule);
      }
      faults_.set(std::move(rules));
      res.set_content(json{{"faults", faults_.list()}}.dump(), kJson);
    });
  }
}

bool is_loopback_address(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

std::string plain_http_refusal(const Config& cfg) {
  if (cfg.tls() || cfg.allow_plain_http || is_loopback_address(cfg.listen)) return "";
  return "refusing to serve plain HTTP on " + cfg.listen +
         ": passwords and sessions would cross the network readable. Serve HTTPS with --tls-cert and "
         "--tls-key, or pass --allow-plain-http to accept this";
}

int App::bind() {
  if (auto refusal = plain_http_refusal(cfg_); !refusal.empty()) throw std::runtime_error(refusal);
  if (cfg_.port == 0) {
    int port = server_.bind_to_any_port(cfg_.listen);
    if (port <= 0) throw std::runtime_error("cannot listen on " + cfg_.listen);
    cfg_.port = port;
  } else if (!server_.bind_to_port(cfg_.listen, cfg_.port)) {
    throw std::runtime_error("cannot listen on " + cfg_.listen + ":" + std::to_string(cfg_.port) +
                             " (is the port taken?)");
  }
  server_.widen_accept_queue();
  return cfg_.port;
}

void App::run() { server_.listen_after_bind(); }

void App::stop() { server_.stop(); }

}  // namespace pellam
