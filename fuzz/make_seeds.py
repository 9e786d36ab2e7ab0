#!/usr/bin/env python3
"""Writes the seed inputs of three fuzz targets from real file systems and real scan logs.

    fuzz/make_seeds.py [--cli PATH]     (PATH defaults to build/src/cli/torvane-cli)

In a temporary folder it makes a FAT12, a FAT32 and a FAT16 volume with 4096-byte sectors with
mkfs.fat and fills them with mtools, an NTFS volume with mkntfs and ntfscp, a JPEG with ImageMagick
and a ZIP with zip. Then it cuts from them:

  fuzz_fat_directory_sector/  directory sectors as mtools wrote them: a root folder with a volume
                              label and long names, a subfolder with "." / ".." and deleted
                              entries, a FAT32 root cluster, a 4096-byte root sector;
  fuzz_found_file/            346-byte records from the scan logs that torvane-cli scan --deep
                              keeps for those volumes: a deleted file and a folder of the FAT
                              engine, a carved JPEG, a lost NTFS record with a non-ASCII name;
  fuzz_ntfs_sector_dispatcher/ sector descriptions in that target's input format (one control
                              byte picking a template, one offset byte, 48 data bytes), whose
                              data are pieces of the structures above: a $FILE_NAME tail cut from
                              an MFT record, FAT directory entries, the head and tail of the JPEG
                              and of the ZIP.

Needs dosfstools, mtools, ntfs-3g (mkntfs, ntfscp), imagemagick and zip; no root. The volumes carry
the time they were made, so every run writes slightly different bytes.
"""
import argparse
import os
import pathlib
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
RECORD_SIZE = 346


def run(*command, cwd=None, env=None):
    return subprocess.run(command, cwd=cwd, env=env, check=True, capture_output=True,
                          text=True).stdout


def write_seed(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)
    print(f"{target}/{name}: {len(data)} bytes")


# --- FAT ----------------------------------------------------------------------------------------

class FatVolume:
    """Where the folders of a FAT volume lie, read from its boot sector."""

    def __init__(self, path):
        self.path = path
        self.data = path.read_bytes()
        d = self.data
        (self.sector_size, self.sectors_per_cluster, reserved, fats,
         root_entries) = struct.unpack_from("<HBHBH", d, 11)
        sectors_per_fat = struct.unpack_from("<H", d, 22)[0] or struct.unpack_from("<I", d, 36)[0]
        self.root_cluster = struct.unpack_from("<I", d, 44)[0] if root_entries == 0 else 0
        fat_end = (reserved + fats * sectors_per_fat) * self.sector_size
        self.root_offset = fat_end
        self.data_offset = fat_end + root_entries * 32
        if self.root_cluster:
            self.root_offset = self.cluster_offset(self.root_cluster)

    def cluster_offset(self, cluster):
        return self.data_offset + (cluster - 2) * self.sectors_per_cluster * self.sector_size

    def sector_at(self, offset):
        return self.data[offset:offset + self.sector_size]

    def first_cluster_of(self, folder_offset, short_name):
        for at in range(folder_offset, folder_offset + self.sector_size, 32):
            entry = self.data[at:at + 32]
            if entry[:11] == short_name:
                return struct.unpack_from("<H", entry, 20)[0] << 16 | struct.unpack_from(
                    "<H", entry, 26)[0]
        raise SystemExit(f"{short_name!r} not found in {self.path}")


def make_fat(work, name, mkfs_options, size_kib, plan):
    image = work / name
    run("mkfs.fat", "-C", "-n", "SEEDS", "-i", "5EED0001", *mkfs_options, str(image), str(size_kib))
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    for step in plan:
        tool, *args = step
        run(tool, "-i", str(image), *args, cwd=work, env=env)
    return FatVolume(image)


def fat_volumes(work):
    """Fills the FAT volumes the way a user would: a photo and a folder of documents, one of
    which, and later the photo, is deleted."""
    plan = [("mmd", "::Documents"),
            ("mcopy", "photo.jpg", "::Holiday photo.jpg"),
            ("mcopy", "notes.txt", "::Documents/NOTES.TXT"),
            ("mcopy", "notes.txt", "::Documents/Report for 2024.txt"),
            ("mcopy", "archive.zip", "::Documents/ARCHIVE.ZIP"),
            ("mcopy", "notes.txt", "::Documents/Café menu.txt"),
            ("mdel", "::Documents/Report for 2024.txt"),
            ("mdel", "::Holiday photo.jpg")]
    fat12 = make_fat(work, "fat12.img", ["-F", "12"], 1440, plan)
    fat32 = make_fat(work, "fat32.img", ["-F", "32", "-s", "1"], 34 * 1024, plan)
    fat16_4k = make_fat(work, "fat16_4k.img", ["-F", "16", "-S", "4096", "-s", "1"], 20 * 1024,
                        plan)
    return fat12, fat32, fat16_4k


def fat_directory_seeds(fat12, fat32, fat16_4k):
    target = "fuzz_fat_directory_sector"
    write_seed(target, "fat12_root", fat12.sector_at(fat12.root_offset))
    documents = fat12.cluster_offset(fat12.first_cluster_of(fat12.root_offset, b"DOCUME~1   "))
    write_seed(target, "fat12_subfolder_with_deleted", fat12.sector_at(documents))
    write_seed(target, "fat32_root_cluster", fat32.sector_at(fat32.root_offset))
    write_seed(target, "fat16_4096_byte_root", fat16_4k.sector_at(fat16_4k.root_offset))
    return fat12.sector_at(documents)


# --- NTFS ---------------------------------------------------------------------------------------

def make_ntfs(work):
    image = work / "ntfs.img"
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    run("mkntfs", "-F", "-Q", "-q", "-s", "512", "-c", "4096", "-L", "seeds", str(image))
    run("ntfscp", str(image), str(work / "todo.md"), "todo.md")
    run("ntfscp", str(image), str(work / "notes.txt"), "Résumé.txt")
    return image


def file_name_attribute(image, name):
    """The $FILE_NAME attribute of the MFT record that holds `name`."""
    d = image.read_bytes()
    sector_size = struct.unpack_from("<H", d, 11)[0]
    cluster = sector_size * d[13]
    mft = struct.unpack_from("<Q", d, 0x30)[0] * cluster
    record_size = 1 << -struct.unpack_from("<b", d, 0x40)[0]
    wanted = name.encode("utf-16-le")
    for number in range(64, 128):
        record = d[mft + number * record_size:mft + (number + 1) * record_size]
        at = struct.unpack_from("<H", record, 0x14)[0] if record[:4] == b"FILE" else len(record)
        while at + 8 <= len(record):
            kind, length = struct.unpack_from("<II", record, at)
            if kind == 0xFFFFFFFF or length == 0:
                break
            attribute = record[at:at + length]
            if kind == 0x30 and attribute[0x5A:0x5A + 2 * attribute[0x58]] == wanted:
                return attribute, record[at + length:]
            at += length
    raise SystemExit(f"no $FILE_NAME {name!r} in {image}")


# --- scan logs ----------------------------------------------------------------------------------

def scan_log_records(cli, work, image):
    """Every record of the scan logs that torvane-cli scan --deep keeps for `image`."""
    env = dict(os.environ, XDG_DATA_HOME=str(work / f"{image.name}.data"))
    out = run(str(cli), "scan", str(image), "--deep", env=env)
    folder = pathlib.Path(out.rsplit("scan log: ", 1)[1].strip())
    records = []
    for log in sorted(folder.iterdir()):
        if log.name.endswith(("_Relation", "_DirInfo")) or log.stat().st_size % RECORD_SIZE:
            continue  # the relation and folder files beside each log
        data = log.read_bytes()
        records += [data[at:at + RECORD_SIZE] for at in range(0, len(data), RECORD_SIZE)]
    return records


def record_name(record):
    return record[86:].split(b"\0", 1)[0].decode("utf-8")


def pick(records, name, engine_kind):
    for record in records:
        if record_name(record) == name and struct.unpack_from("<I", record, 2)[0] == engine_kind:
            return record
    raise SystemExit(f"no record {name!r} of engine {engine_kind} in the scan log")


def found_file_seeds(cli, work, fat12, ntfs):
    fast_fat, pro_ntfs, carver = 1, 2, 4
    target = "fuzz_found_file"
    fat = scan_log_records(cli, work, fat12.path)
    write_seed(target, "fat_deleted_file", pick(fat, "Holiday photo.jpg", fast_fat))
    write_seed(target, "fat_folder", pick(fat, "Documents", fast_fat))
    carved = [r for r in fat if struct.unpack_from("<I", r, 2)[0] == carver]
    if not carved:
        raise SystemExit("the deep scan carved nothing from the FAT12 volume")
    write_seed(target, "carved_jpeg", carved[0])
    # Without its boot sector the volume is swept for lost file records.
    headless = work / "ntfs_without_boot_sector.img"
    data = bytearray(ntfs.read_bytes())
    data[:512] = bytes(512)
    headless.write_bytes(data)
    write_seed(target, "ntfs_lost_record_utf8_name",
               pick(scan_log_records(cli, work, headless), "Résumé.txt", pro_ntfs))


# --- sector descriptions for the deep engine's dispatcher ---------------------------------------

DATA_BYTES = 48
RAW, FILE_RECORD, DOT_PAIR, PHOTO_ENTRY, JPEG_HEAD, ZIP_HEAD = range(6)


class Descriptions:
    """Sector descriptions as the dispatcher target reads them. The control byte's template is
    control % 6 and its top two bits skip 40 zero sectors each after the sector; the data land at
    offset * 8."""

    def __init__(self):
        self.bytes = bytearray()
        self.lba = 0

    def add(self, template, data=b"", at=0, skip=0, nth=0):
        """Adds a sector of `template`; `nth` picks among the control bytes that give it (the
        template of a folder's "." entry takes its cluster from the control byte)."""
        control = [c for c in range(skip << 6, (skip + 1) << 6) if c % 6 == template][nth]
        assert at % 8 == 0 and len(data) <= DATA_BYTES
        self.bytes += bytes([control, at // 8]) + data.ljust(DATA_BYTES, b"\0")
        self.lba += 1 + skip * 40
        return control

    def skip_to(self, lba):
        while self.lba < lba:
            self.add(RAW, skip=min(3, (lba - self.lba - 1) // 40))


def lost_folders(out, documents_sector):
    """Two lost folders, each a "." / ".." pair followed by an entry of the real folder and the
    end of the folder, their first clusters (2 and 8) as far apart as their sectors, so that the
    volume's layout can be solved from them; the first one's next sector goes on with the real
    folder's next entry."""
    entries = [documents_sector[at:at + 32] for at in range(64, len(documents_sector), 32)]
    short = [e for e in entries if e[0] != 0 and e[11] != 0x0F]
    live = [e for e in short if e[0] != 0xE5]
    deleted = [e for e in short if e[0] == 0xE5]
    end = bytes(DATA_BYTES - 32)
    first = out.lba
    out.add(DOT_PAIR, live[0] + end, at=64)
    out.add(PHOTO_ENTRY, live[1] + end, at=32)
    out.skip_to(first + 6)
    out.add(DOT_PAIR, deleted[0] + end, at=64, nth=1)


def file_headers(out, work):
    """The head of the JPEG and of the ZIP where their templates put a header, each followed by
    its tail (the end marker, the end of the central directory)."""
    for template, name in ((JPEG_HEAD, "photo.jpg"), (ZIP_HEAD, "archive.zip")):
        data = (work / name).read_bytes()
        out.add(template, data[:DATA_BYTES])
        out.add(RAW, data[-DATA_BYTES:])


def file_records(out, ntfs):
    """A named file record, and another in the last sector of the first 64 KiB piece, which is
    read again whole. The template's $FILE_NAME at 0x38 is as long as that of a seven-letter
    name: the data are the real attribute from its name length on and the start of the $DATA
    after it."""
    attribute, rest = file_name_attribute(ntfs, "todo.md")
    name_tail = (attribute[0x58:] + rest)[:DATA_BYTES]
    out.add(FILE_RECORD, name_tail, at=0x38 + 0x58)
    out.add(RAW)  # the record's second sector
    out.skip_to(127)
    out.add(FILE_RECORD, name_tail, at=0x38 + 0x58)


def dispatcher_seeds(work, documents_sector, ntfs):
    target = "fuzz_ntfs_sector_dispatcher"
    parts = {"lost_fat_folders": lambda out: lost_folders(out, documents_sector),
             "file_headers": lambda out: file_headers(out, work),
             "file_records": lambda out: file_records(out, ntfs)}
    everything = Descriptions()
    for name, make in parts.items():
        alone = Descriptions()
        make(alone)
        write_seed(target, name, bytes(alone.bytes))
        make(everything)
    write_seed(target, "all_kinds", bytes(everything.bytes))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", type=pathlib.Path,
                        default=HERE.parent / "build" / "src" / "cli" / "torvane-cli")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="torvane-seeds-") as folder:
        work = pathlib.Path(folder)
        run("convert", "-size", "16x16", "gradient:red-blue", "-quality", "90",
            str(work / "photo.jpg"))
        (work / "notes.txt").write_text("Buy milk, call the plumber.\n")
        (work / "todo.md").write_text("- renew the passport\n")
        run("zip", "-q", "archive.zip", "notes.txt", cwd=work)
        fat12, fat32, fat16_4k = fat_volumes(work)
        documents = fat_directory_seeds(fat12, fat32, fat16_4k)
        ntfs = make_ntfs(work)
        found_file_seeds(args.cli.resolve(), work, fat12, ntfs)
        dispatcher_seeds(work, documents, ntfs)


if __name__ == "__main__":
    main()
