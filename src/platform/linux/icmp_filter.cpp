#include "platform/linux/icmp_filter.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <sys/socket.h>

#include <iterator>

namespace tvl::platform::icmp {
namespace {

bool Attach(int fd, sock_filter* code, std::size_t size) {
  const sock_fprog program{static_cast<unsigned short>(size), code};
  return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

}  // namespace

bool LetThroughAnswersTo(int fd, const EchoKey& key) {
  const std::uint32_t identifier = ntohs(key.identifier);
  const std::uint32_t sequence = ntohs(key.sequence);
  // An error message quotes the datagram it is about right after its own 8-byte header. X is
  // made to point at the ICMP header that carries identifier and sequence: the reply's own, or
  // the quoted request's behind both IP headers and the error's header.
  constexpr std::uint32_t kQuoted = kIcmpHeaderSize;
  sock_filter code[] = {
      /*  0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                  // X = IP header length
      /*  1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                   // A = ICMP type
      /*  2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoReply, 14, 0),  // 17 : 3
      /*  3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kDestinationUnreachable, 3, 0),  // 7
      /*  4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTimeExceeded, 2, 0),            // 7
      /*  5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kParameterProblem, 1, 0),        // 7
      /*  6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kSourceQuench, 0, 14),           // 7 : drop
      /*  7 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuoted + 9),            // A = quoted protocol
      /*  8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kProtocolIcmp, 0, 12),  // 9 : drop
      /*  9 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, kQuoted),  // A = quoted version, header length
      /* 10 */ BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0F),
      /* 11 */ BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),  // A = quoted IP header length
      /* 12 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
      /* 13 */ BPF_STMT(BPF_ALU | BPF_ADD | BPF_K, kQuoted),
      /* 14 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),        // X = the quoted ICMP header
      /* 15 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),  // A = quoted ICMP type
      /* 16 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kEchoRequest, 0, 4),  // 17 : drop
      /* 17 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                    // A = identifier
      /* 18 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 2),    // 19 : drop
      /* 19 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 6),                    // A = sequence
      /* 20 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, sequence, 1, 0),      // pass : drop
      /* 21 */ BPF_STMT(BPF_RET | BPF_K, 0),  // drop (so does a load past the packet's end)
      /* 22 */ BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // pass
  };
  return Attach(fd, code, std::size(code));
}

bool LetThroughNothing(int fd) {
  sock_filter code[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
  return Attach(fd, code, std::size(code));
}

bool LetThroughAll(int fd) {
  const int unused = 0;
  return setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused) == 0;
}

}  // namespace tvl::platform::icmp
