#!/usr/bin/env python3
"""Lists the ICMP echo requests in a pcap file: time, destination and payload, one a line."""
import struct
import sys


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 24:
        return
    magic = struct.unpack("<I", data[:4])[0]
    endian = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
    nano = magic in (0xA1B23C4D, 0x4D3CB2A1)
    link = struct.unpack(endian + "I", data[20:24])[0]
    offset = 24
    while offset + 16 <= len(data):
        sec, frac, caplen, _ = struct.unpack(endian + "IIII", data[offset:offset + 16])
        packet = data[offset + 16:offset + 16 + caplen]
        offset += 16 + caplen
        when = sec + frac / (1e9 if nano else 1e6)
        if link == 1:  # Ethernet
            if len(packet) < 14 or packet[12:14] != b"\x08\x00":
                continue
            packet = packet[14:]
        elif link == 113:  # Linux cooked capture
            packet = packet[16:]
        elif link == 276:  # Linux cooked capture v2
            packet = packet[20:]
        if len(packet) < 20 or packet[0] >> 4 != 4 or packet[9] != 1:
            continue
        header = (packet[0] & 0x0F) * 4
        icmp = packet[header:]
        if len(icmp) < 8 or icmp[0] != 8:
            continue
        destination = ".".join(str(b) for b in packet[16:20])
        print(f"{when:.6f} {destination} {icmp[8:].decode('latin-1')}")


if __name__ == "__main__":
    main(sys.argv[1])
