#!/usr/bin/env python3
"""Writes the two placeholder firmware images into resources/firmware/.

The real bootloader and firmware payloads are not part of this repository. These stand-ins have
exactly the real sizes (8736 and 24560 bytes), are the same on every run, and come with header
texts whose "~" line carries the payload's CRC-32, so an upgrade runs end to end against the
emulated bootloader. To carry real images, replace the .bin files and the matching .header files.

    python3 tools/make_firmware_placeholders.py
"""
import pathlib
import zlib

OUT = pathlib.Path(__file__).resolve().parent.parent / "resources" / "firmware"

IMAGES = [
    # file stem, main version line, payload length, seed
    ("bootloader", "9.99 (blug)", 8736, 0x2220),
    ("firmware", "0.72 (2024-09-09)", 24560, 0x5FF0),
]


def payload(length, seed):
    """xorshift32 bytes: deterministic and without structure a bootloader could mistake for a real image."""
    state = seed or 1
    out = bytearray()
    while len(out) < length:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state & 0xFF)
    return bytes(out)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for stem, version, length, seed in IMAGES:
        data = payload(length, seed)
        crc = zlib.crc32(data) & 0xFFFFFFFF
        header = f"=headtrk\n/234678\nm{version}\n~{crc:08X}/{length:X}\n\n"
        (OUT / f"{stem}.bin").write_bytes(data)
        (OUT / f"{stem}.header").write_bytes(header.encode("ascii"))
        print(f"{stem}: {length} bytes, CRC-32 {crc:08X}, header {len(header)} bytes")


if __name__ == "__main__":
    main()
