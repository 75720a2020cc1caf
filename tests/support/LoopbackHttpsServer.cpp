/*
 * Answers HTTPS requests on a background thread with replies a test registers through respond().
 * The constructor makes the credentials, binds the socket and starts the thread; serve() accepts
 * connections one by one and hands them to handle(), which does the handshake, parses the header,
 * records the request and writes the reply. The reply map, the request list and the failure count
 * are shared between the threads under mutex_.
 */
#include "LoopbackHttpsServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace vistrel::testing {

namespace {

struct SslCtxDeleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("loopback HTTPS server: ") + what);
}

// The certificate is both issuer and subject here because it signs itself. X509_add_ext stores a
// copy, so the local extension is still freed on return.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionDeleter> ext(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    require(ext && X509_add_ext(cert, ext.get(), -1) == 1, "certificate extension");
}

std::string reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// Defined here so the header needs no OpenSSL types; the destructor must therefore stay in this
// file, where Tls is complete.
struct LoopbackHttpsServer::Tls {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
    std::unique_ptr<X509, CertDeleter> certificate;
    std::unique_ptr<SSL_CTX, SslCtxDeleter> context;
};

LoopbackHttpsServer::LoopbackHttpsServer() : tls_(std::make_unique<Tls>()) {
    // A client that hangs up mid-reply must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);

    tls_->key.reset(EVP_EC_gen("P-256"));
    require(tls_->key != nullptr, "key generation");
    tls_->certificate.reset(X509_new());
    X509* cert = tls_->certificate.get();
    // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
    require(cert && X509_set_version(cert, 2) == 1, "certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(::getpid()));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    require(X509_set_pubkey(cert, tls_->key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vistrel test"), -1,
                               -1, 0);
    // Issuer equals subject, so the certificate is its own root and a client can verify it with
    // just the PEM file.
    require(X509_set_issuer_name(cert, name) == 1, "issuer");
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    // The "hash" value is computed from the public key, so X509_set_pubkey has to come first.
    addExtension(cert, NID_subject_key_identifier, "hash");
    addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    // Clients match a numeric host against IP entries rather than the common name, and url() uses
    // 127.0.0.1.
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    // Signing comes after the other changes because the signature covers them. X509_sign returns
    // the signature's length, hence the test for > 0.
    require(X509_sign(cert, tls_->key.get(), EVP_sha256()) > 0, "signature");

    certificateFile_ = directory_.path() / "loopback-ca.pem";
    {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(certificateFile_.c_str(), "w"));
        require(file && PEM_write_X509(file.get(), cert) == 1, "certificate file");
    }

    tls_->context.reset(SSL_CTX_new(TLS_server_method()));
    require(tls_->context != nullptr, "TLS context");
    require(SSL_CTX_use_certificate(tls_->context.get(), cert) == 1 &&
                SSL_CTX_use_PrivateKey(tls_->context.get(), tls_->key.get()) == 1,
            "TLS credentials");

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    require(listenFd_ >= 0, "socket");
    // The zeroed port asks the kernel for a free one, so servers running side by side don't
    // collide; getsockname below reads the choice back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    require(::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    require(::listen(listenFd_, 16) == 0, "listen");
    socklen_t length = sizeof address;
    require(::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0, "port");
    port_ = ntohs(address.sin_port);
    require(::pipe2(wakeFds_, O_CLOEXEC) == 0, "pipe");
    // Started last because serve() uses the listening socket, the pipe and the TLS context without
    // a lock.
    thread_ = std::thread([this] { serve(); });
}

// The order matters: the byte makes poll() return, the join waits for a connection in progress,
// and then the descriptors are closed. Closed earlier, their numbers could be reused while the
// thread still polls them.
LoopbackHttpsServer::~LoopbackHttpsServer() {
    if (wakeFds_[1] >= 0) (void)::write(wakeFds_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

// May be called while the server runs. A later response for the same path replaces the earlier
// one, and the key must equal the whole request target, query string included.
void LoopbackHttpsServer::respond(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
}

std::string LoopbackHttpsServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackHttpsServer::Request> LoopbackHttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackHttpsServer::failedHandshakes() const {
    std::lock_guard lock(mutex_);
    return failedHandshakes_;
}

// Port 0 lets the kernel choose, and without listen() a connection to the port is refused. The
// result is 0 when a socket call fails.
int LoopbackHttpsServer::unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

void LoopbackHttpsServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before the listener, so shutdown wins over a client that is waiting to be
        // accepted.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // A client that stalls cannot hold the server (or the test) forever.
        timeval timeout{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        handle(connection);
        ::close(connection);
    }
}

void LoopbackHttpsServer::handle(int connection) {
    // SSL_set_fd does not take over the descriptor: ssl is freed on return, and serve() closes the
    // socket afterwards.
    std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(tls_->context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), connection) != 1) return;
    if (SSL_accept(ssl.get()) != 1) {
        // OpenSSL's error queue belongs to the thread, and this thread serves all connections, so
        // old entries are dropped before the next one.
        ERR_clear_error();
        std::lock_guard lock(mutex_);
        ++failedHandshakes_;
        return;
    }
    std::string received;
    char buffer[4096];
    // The whole buffer is searched because the blank line may be split between two reads. The size
    // limit stops a header that never ends; such a request is dropped unrecorded.
    while (received.find("\r\n\r\n") == std::string::npos && received.size() < 65536) {
        const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
        if (got <= 0) {
            ERR_clear_error();
            return;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    const auto headerEnd = received.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return;

    Request request;
    std::size_t start = 0;
    bool first = true;
    // For "GET /a HTTP/1.1", "Host: h" and a blank line, headerEnd is 24: start goes 0, 17, 26 and
    // the loop ends. In the first line the spaces are at 3 and 6, so the target is the two
    // characters from 4, "/a".
    while (start < headerEnd) {
        const auto end = received.find("\r\n", start);
        const std::string line = received.substr(start, end - start);
        if (first) {
            const auto space1 = line.find(' ');
            const auto space2 = line.find(' ', space1 + 1);
            request.method = line.substr(0, space1);
            request.target = line.substr(space1 + 1, space2 - space1 - 1);
            first = false;
        } else {
            request.headerLines.push_back(line);
        }
        start = end + 2;
    }

    Response response;
    {
        // Recorded before the reply goes out, so a client that has its answer already finds the
        // request in requests(). The response is copied so the lock is not held during network
        // writes.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        const auto found = responses_.find(request.target);
        if (found != responses_.end()) {
            response = found->second;
        } else {
            response.status = 404;
            response.contentType = "text/html";
            response.body = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>";
        }
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) +
                              "\r\nContent-Type: " + response.contentType +
                              "\r\nContent-Length: " + std::to_string(response.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + response.body;
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const int wrote = SSL_write(ssl.get(), reply.data() + sent, static_cast<int>(reply.size() - sent));
        if (wrote <= 0) {
            ERR_clear_error();
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    SSL_shutdown(ssl.get());
    ERR_clear_error();
}

}  // namespace vistrel::testing
