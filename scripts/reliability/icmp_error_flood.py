#!/usr/bin/env python3
"""Plays routers behind the tun device d0 that send this host ICMP errors, RATE a second, until it
is ended (SIGTERM or SIGINT); then prints how many it wrote and over how many seconds. d0 must exist
and LOCAL be its address. QUOTED says what the errors are about:
  others  other programs' echo requests (other identifiers) and a UDP datagram;
  ours    the echo requests this host sends last (seen on a raw socket of its own): the same
          identifier, source and destination, but sequence numbers 32,768 and more after the one
          last sent, so never a request in flight. Nothing is written until a request was seen.
  icmp_error_flood.py RATE [LOCAL=10.99.255.1] [ROUTER=10.99.255.254] [QUOTED=others]
"""
import fcntl
import os
import signal
import socket
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def ipv4(source, destination, protocol, payload):
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), 0, 0x4000, 64, protocol, 0,
                         socket.inet_aton(source), socket.inet_aton(destination))
    header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
    return header + payload


def icmp(kind, code, rest, body):
    message = struct.pack("!BBH4s", kind, code, 0, rest) + body
    return message[:2] + struct.pack("!H", checksum(message)) + message[4:]


def main():
    rate = int(sys.argv[1])
    local = sys.argv[2] if len(sys.argv) > 2 else "10.99.255.1"
    router = sys.argv[3] if len(sys.argv) > 3 else "10.99.255.254"
    quoted = sys.argv[4] if len(sys.argv) > 4 else "others"
    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", b"d0", IFF_TUN | IFF_NO_PI))
    if quoted == "ours":
        flood(tun, rate, AboutOurs(local, router))
    elif quoted == "others":
        flood(tun, rate, about_others(local, router))
    else:
        sys.exit(f"QUOTED is others or ours, not {quoted}")


def about_others(local, router):
    errors = []
    for i in range(64):
        request = ipv4(local, f"10.99.3.{i}", 1,
                       icmp(8, 0, struct.pack("!HH", 0x4000 + i, i), b"another program's ping"))
        errors.append(ipv4(router, local, 1, icmp(3, 1, b"\0" * 4, request[:28])))
        errors.append(ipv4(router, local, 1, icmp(11, 0, b"\0" * 4, request[:28])))
    datagram = ipv4(local, "10.99.4.4", 17, struct.pack("!HHHH", 40001, 53, 12, 0) + b"dns?")
    errors.append(ipv4(router, local, 1, icmp(3, 3, b"\0" * 4, datagram[:28])))
    return lambda n: errors[n % len(errors)]


class AboutOurs:
    """Errors about the echo requests a raw socket of its own sees this host send."""

    def __init__(self, local, router):
        self.local, self.router = local, router
        self.watch = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
        self.watch.setblocking(False)
        self.request = None  # (source, destination, identifier, sequence) of the last one seen

    def _look(self):
        while True:
            try:
                packet = self.watch.recv(4096)
            except BlockingIOError:
                return
            start = (packet[0] & 0x0F) * 4
            if len(packet) >= start + 8 and packet[start] == 8:
                identifier, sequence = struct.unpack("!HH", packet[start + 4:start + 8])
                self.request = (socket.inet_ntoa(packet[12:16]), socket.inet_ntoa(packet[16:20]),
                                identifier, sequence)

    def __call__(self, n):
        self._look()
        if self.request is None:
            return None
        source, destination, identifier, sequence = self.request
        wrong = (sequence + 0x8000 + n % 64) & 0xFFFF
        request = ipv4(source, destination, 1,
                       icmp(8, 0, struct.pack("!HH", identifier, wrong), b"not in flight"))
        kind = (3, 1) if n % 2 else (11, 0)
        return ipv4(self.router, self.local, 1, icmp(*kind, b"\0" * 4, request[:28]))


def flood(tun, rate, error_number):
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    sent = 0
    step = 0.001  # a burst every millisecond
    per_step = rate * step
    owed = 0.0
    due = start = time.monotonic()
    while not stop:
        owed += per_step
        while owed >= 1:
            owed -= 1
            packet = error_number(sent)
            if packet is None:
                continue
            os.write(tun, packet)
            sent += 1
        due += step
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    print(sent, f"{time.monotonic() - start:.3f}")


if __name__ == "__main__":
    main()
