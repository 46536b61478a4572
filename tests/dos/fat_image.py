#!/usr/bin/env python3
"""A 360 KB DOS floppy image (FAT12) for the DOS tests, made and read back.

  fat_image.py make IMAGE --free BYTES [NAME=FILE[:ro]]...
      a formatted image holding the files given (the host FILE under the
      8.3 NAME, read-only with ":ro") and FILLER.BIN, as large as leaves
      BYTES free (rounded down to whole clusters of 1 KB)
  fat_image.py list IMAGE
      one line for each file of the root folder: NAME ATTRIBUTES SIZE
      (attributes as two hexadecimal digits)
  fat_image.py get IMAGE NAME
      the file's bytes on standard output

Files are written into consecutive clusters; reading follows the FAT's
chains, as DOS leaves them after writing to the image.
"""
import struct
import sys

SECTOR = 512
SECTORS = 720
CLUSTER_SECTORS = 2
RESERVED = 1
FATS = 2
FAT_SECTORS = 2
ROOT_ENTRIES = 112
ROOT_START = RESERVED + FATS * FAT_SECTORS
DATA_START = ROOT_START + ROOT_ENTRIES * 32 // SECTOR
CLUSTER = CLUSTER_SECTORS * SECTOR
CLUSTERS = (SECTORS - DATA_START) // CLUSTER_SECTORS


def boot_sector():
    bpb = struct.pack("<3s8sHBHBHHBHHHII", b"\xeb\x3c\x90", b"DOSTEST ", SECTOR,
                      CLUSTER_SECTORS, RESERVED, FATS, ROOT_ENTRIES, SECTORS, 0xFD,
                      FAT_SECTORS, 9, 2, 0, 0)
    sector = bytearray(SECTOR)
    sector[:len(bpb)] = bpb
    sector[510:512] = b"\x55\xaa"
    return sector


def set_fat(fat, n, value):
    at = n * 3 // 2
    if n % 2 == 0:
        fat[at] = value & 0xFF
        fat[at + 1] = (fat[at + 1] & 0xF0) | (value >> 8)
    else:
        fat[at] = (fat[at] & 0x0F) | ((value & 0x0F) << 4)
        fat[at + 1] = value >> 4


def get_fat(fat, n):
    at = n * 3 // 2
    v = fat[at] | fat[at + 1] << 8
    return v >> 4 if n % 2 else v & 0xFFF


def dos_name(name):
    base, _, ext = name.upper().partition(".")
    return (base.ljust(8) + ext.ljust(3)).encode("ascii")


def make(path, free, files):
    image = bytearray(SECTORS * SECTOR)
    image[:SECTOR] = boot_sector()
    fat = bytearray(FAT_SECTORS * SECTOR)
    set_fat(fat, 0, 0xFFD)
    set_fat(fat, 1, 0xFFF)
    entries = []
    used = sum((len(data) + CLUSTER - 1) // CLUSTER for _, data, _ in files)
    filler = (CLUSTERS - used - free // CLUSTER) * CLUSTER
    if filler < 0:
        sys.exit("fat_image.py: the files do not leave that much free")
    files = files + [("FILLER.BIN", b"\xf6" * filler, 0x20)]
    cluster = 2
    for name, data, attr in files:
        count = (len(data) + CLUSTER - 1) // CLUSTER
        first = cluster if count else 0
        for i in range(count):
            set_fat(fat, cluster, cluster + 1 if i + 1 < count else 0xFFF)
            at = (DATA_START + (cluster - 2) * CLUSTER_SECTORS) * SECTOR
            chunk = data[i * CLUSTER:(i + 1) * CLUSTER]
            image[at:at + len(chunk)] = chunk
            cluster += 1
        entries.append(struct.pack("<11sB10sHHHI", dos_name(name), attr, bytes(10), 0,
                                   0x5821, first, len(data)))
    for i in range(FATS):
        at = (RESERVED + i * FAT_SECTORS) * SECTOR
        image[at:at + len(fat)] = fat
    root = b"".join(entries)
    image[ROOT_START * SECTOR:ROOT_START * SECTOR + len(root)] = root
    with open(path, "wb") as f:
        f.write(image)


def entries(image):
    for i in range(ROOT_ENTRIES):
        at = ROOT_START * SECTOR + i * 32
        e = image[at:at + 32]
        if e[0] == 0:
            break
        if e[0] == 0xE5 or e[11] & 0x08:
            continue
        base, ext = e[0:8].decode("ascii").rstrip(), e[8:11].decode("ascii").rstrip()
        first, size = struct.unpack("<HI", e[26:32])
        yield (base + "." + ext if ext else base), e[11], first, size


def read_file(image, first, size):
    fat = image[RESERVED * SECTOR:(RESERVED + FAT_SECTORS) * SECTOR]
    data = bytearray()
    cluster = first
    while 2 <= cluster < 0xFF8 and len(data) < size:
        at = (DATA_START + (cluster - 2) * CLUSTER_SECTORS) * SECTOR
        data += image[at:at + CLUSTER]
        cluster = get_fat(fat, cluster)
    return bytes(data[:size])


def main(argv):
    if len(argv) >= 4 and argv[1] == "make" and argv[3] == "--free":
        files = []
        for entry in argv[5:]:
            name, _, source = entry.partition("=")
            read_only = source.endswith(":ro")
            source = source[:-3] if read_only else source
            with open(source, "rb") as f:
                files.append((name, f.read(), 0x21 if read_only else 0x20))
        make(argv[2], int(argv[4]), files)
    elif len(argv) == 3 and argv[1] == "list":
        with open(argv[2], "rb") as f:
            image = f.read()
        for name, attr, _, size in entries(image):
            print(f"{name} {attr:02X} {size}")
    elif len(argv) == 4 and argv[1] == "get":
        with open(argv[2], "rb") as f:
            image = f.read()
        for name, _, first, size in entries(image):
            if name == argv[3].upper():
                sys.stdout.buffer.write(read_file(image, first, size))
                return 0
        sys.exit(f"fat_image.py: no {argv[3]} in {argv[2]}")
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
