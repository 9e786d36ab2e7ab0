#!/usr/bin/env python3
"""Builds a raw disk without a file system on which carving must give back every file whole.

    make_carve_disk.py OUTDIR SAMPLES COMMITTED

SAMPLES holds the files of tests/fixtures/make_samples.sh, COMMITTED those of
tests/fixtures/samples. A few more files are made here with zip, ImageMagick's convert, gzip,
oggenc, flac and python3, each for a case or a format the samples do not show (document.pdf, from LibreOffice, ends
"%%EOF\n"):
  inner.xlsx    a workbook (python's zipfile, entries stored) whose inner local headers start
                sectors
  inner.docx    the same with the zip tool (-0 -X)
  streamed.zip  zip writing to a pipe: sizes in data descriptors after each entry's data
  thumb.jpg     a JPEG whose Exif segment holds a thumbnail ending on a sector boundary
  iend.png      a PNG whose IEND chunk crosses a sector boundary
  update.pdf    a PDF with "\\r\\n" line ends, an incremental update (two %%EOF) and a JPEG
                whose stream starts a sector
  notes.txt table.csv data.json page.html feed.xml   text of each kind
  motorola.tif  a big-endian TIFF of two pages in LZW strips (picture.tif: little-endian, one
                strip)
  packed.psd    a PSD whose image is PackBits-compressed (picture.psd: raw)
  members.gz    two gzip members one after the other
  live.mkv      clip.mkv as a live recording writes it: a Segment of unknown size
  audio.m4a     clip.mp4 under the iTunes audio brand "M4A "
  tone.ogg tone.flac   a tone of python's wave module, encoded by oggenc and flac
  picture.webp  convert's lossy WebP

The disk holds every file three times: followed by zeros, by random bytes, and directly by the
next file (the rest of its last sector random). Text is followed by zeros only in its sector
(as a file system leaves it), since random bytes that look like text cannot be told from it.

OUTDIR/carve_disk.img and OUTDIR/carve_disk.manifest.tsv (tab-separated, header
`name sector length sha256 sample after`): `name` is what carving names the file
(`<sector>.<ext>`), `length` the file's size, `after` zeros, random or file.
"""
import hashlib
import math
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zipfile
import zlib
from pathlib import Path

SECTOR = 512
GAP_SECTORS = 8

# (file, extension carving names it with); the order is the order on the disk.
FILES = [
    ("jfif.jpg", "jpg"), ("exif.jpg", "jpg"), ("large.jpg", "jpg"), ("thumb.jpg", "jpg"),
    ("picture.png", "png"), ("large.png", "png"), ("iend.png", "png"),
    ("picture.gif", "gif"), ("picture.bmp", "bmp"),
    ("song.mp3", "mp3"), ("sound.mp2", "mp2"), ("sound.wav", "wav"), ("clip.avi", "avi"),
    ("clip.mp4", "mp4"), ("clip.mov", "mov"), ("clip.3gp", "3gp"),
    ("archive.zip", "zip"), ("streamed.zip", "zip"), ("document.docx", "docx"),
    ("workbook.xlsx", "xlsx"), ("slides.pptx", "pptx"), ("inner.xlsx", "xlsx"),
    ("inner.docx", "docx"),
    ("document.pdf", "pdf"), ("update.pdf", "pdf"),
    ("document.doc", "doc"), ("workbook.xls", "xls"), ("slides.ppt", "ppt"),
    ("installer.msi", "ole"), ("database.db", "db"),
    ("picture.tif", "tif"), ("motorola.tif", "tif"), ("picture.psd", "psd"),
    ("packed.psd", "psd"), ("archive.gz", "gz"), ("members.gz", "gz"), ("clip.mkv", "mkv"),
    ("live.mkv", "mkv"), ("clip.flv", "flv"), ("clip.mpeg", "mpeg"), ("audio.m4a", "m4a"),
    ("tone.ogg", "ogg"), ("tone.flac", "flac"), ("picture.webp", "webp"),
    ("notes.txt", "txt"), ("table.csv", "csv"), ("data.json", "json"), ("page.html", "html"),
    ("feed.xml", "xml"),
]
TEXT = {"txt", "csv", "json", "html", "xml"}


def die(message):
    sys.exit(f"make_carve_disk.py: {message}")


def lines(rng, count, make):
    return "".join(make(rng, i) + "\n" for i in range(count))


WORDS = ("sector cluster volume record folder picture archive document stream table entry "
         "header length offset signature journal").split()


def sentence(rng, i):
    return f"{i:04d} " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(5, 14)))


def make_text(rng, work):
    (work / "notes.txt").write_text(lines(rng, 90, sentence) + "Grüße, naïve café: ünïcödé ✓\n",
                                    encoding="utf-8")
    (work / "table.csv").write_text(
        "id,name,size,sector\n" + lines(rng, 120, lambda r, i: f"{i},{r.choice(WORDS)},"
                                        f"{r.randint(1, 99999)},{r.randint(0, 1 << 30)}"),
        encoding="utf-8")
    items = ",\n".join(f'  {{"id": {i}, "word": "{rng.choice(WORDS)}", "n": {rng.randint(0, 999)}}}'
                       for i in range(60))
    (work / "data.json").write_text("[\n" + items + "\n]\n", encoding="utf-8")
    body = "".join(f"<p>{sentence(rng, i)}</p>\n" for i in range(50))
    (work / "page.html").write_text(
        "<!DOCTYPE html>\n<html><head><title>Carving</title></head>\n<body>\n" + body +
        "</body></html>\n", encoding="utf-8")
    entries = "".join(f"  <entry n=\"{i}\">{sentence(rng, i)}</entry>\n" for i in range(50))
    (work / "feed.xml").write_text('<?xml version="1.0" encoding="UTF-8"?>\n<feed>\n' + entries +
                                   "</feed>\n", encoding="utf-8")


def sized_to_next_sector(offset, header):
    """Bytes of data that make the next local header start a sector."""
    return (-(offset + header)) % SECTOR or SECTOR


def make_inner_xlsx(rng, path):
    names = ["[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml",
             "docProps/app.xml"]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        offset = 0
        for name in names:
            size = sized_to_next_sector(offset, 30 + len(name)) + SECTOR
            data = ("<x>" + "".join(rng.choice("abcdef ") for _ in range(size - 7)) + "</x>").encode()
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), data)
            offset += 30 + len(name) + len(data)


def make_inner_docx(rng, work):
    folder = work / "docx"
    names = ["[Content_Types].xml", "word/document.xml", "word/styles.xml", "docProps/core.xml"]
    offset = 0
    for name in names:
        size = sized_to_next_sector(offset, 30 + len(name)) + 2 * SECTOR
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        text = "<w>" + "".join(rng.choice("ghijk ") for _ in range(size - 7)) + "</w>"
        (folder / name).write_bytes(text.encode())
        offset += 30 + len(name) + size
    subprocess.run(["zip", "-q", "-0", "-X", "-D", str(work / "inner.docx")] + names,
                   cwd=folder, check=True)


def make_streamed_zip(rng, work):
    folder = work / "streamed"
    folder.mkdir()
    for i in range(4):
        (folder / f"part{i}.txt").write_text(lines(rng, 40 + 30 * i, sentence))
    # Through a pipe, which zip cannot seek back in.
    run = subprocess.run(["zip", "-q", "-X", "-", "part0.txt", "part1.txt", "part2.txt",
                          "part3.txt"], cwd=folder, stdout=subprocess.PIPE, check=True)
    (work / "streamed.zip").write_bytes(run.stdout)
    if not struct.unpack_from("<H", (work / "streamed.zip").read_bytes(), 6)[0] & 8:
        die("zip wrote no data descriptors to a pipe")


def make_thumb_jpeg(samples, work):
    """large.jpg with its JFIF segment replaced by an Exif one holding jfif.jpg as thumbnail."""
    photo = (samples / "large.jpg").read_bytes()
    thumb = (samples / "jfif.jpg").read_bytes()
    if photo[2:4] != b"\xff\xe0":
        die("large.jpg does not start with a JFIF segment")
    rest = photo[4 + struct.unpack_from(">H", photo, 4)[0]:]
    # TIFF header, IFD0 without entries, IFD1 with the thumbnail's offset and length.
    ifd1 = 8 + 6
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<HI", 0, ifd1)
    tiff += struct.pack("<H", 2) + struct.pack("<HHII", 0x0201, 4, 1, 0)
    tiff += struct.pack("<HHII", 0x0202, 4, 1, len(thumb)) + struct.pack("<I", 0)
    # Padding puts the thumbnail's end-of-image marker at a sector's end.
    start = 2 + 4 + 6  # SOI, APP1 marker and length, "Exif\0\0"
    pad = (-(start + len(tiff) + len(thumb))) % SECTOR
    at = len(tiff) + pad
    tiff = tiff[:ifd1 + 2 + 8] + struct.pack("<I", at) + tiff[ifd1 + 2 + 12:] + bytes(pad)
    segment = b"Exif\x00\x00" + tiff + thumb
    out = b"\xff\xd8\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + rest
    if (start + at + len(thumb)) % SECTOR:
        die("the thumbnail does not end on a sector boundary")
    (work / "thumb.jpg").write_bytes(out)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def make_iend_png(samples, work):
    png = (samples / "picture.png").read_bytes()
    head = 8 + 8 + 13 + 4  # signature and IHDR
    base = len(png) + 12 + len(b"Comment\x00")
    text = b"Comment\x00" + b"c" * ((4 - base) % SECTOR)
    out = png[:head] + png_chunk(b"tEXt", text) + png[head:]
    if not 1 <= len(out) % SECTOR <= 11:
        die("the IEND chunk does not cross a sector boundary")
    (work / "iend.png").write_bytes(out)


def make_update_pdf(samples, work):
    """A PDF with CRLF line ends whose picture stream starts a sector, then an update."""
    jpeg = (samples / "jfif.jpg").read_bytes()
    out = bytearray(b"%PDF-1.4\r\n%\xe2\xe3\xcf\xd3\r\n")
    offsets = {}

    def obj(number, body):
        offsets[number] = len(out)
        out.extend(f"{number} 0 obj\r\n".encode() + body + b"\r\nendobj\r\n")

    obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] /Contents 5 0 R "
           b"/Resources << /XObject << /Im1 4 0 R >> >> >>")
    head = (f"4 0 obj\r\n<< /Type /XObject /Subtype /Image /Width 16 /Height 16 "
            f"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode "
            f"/Length {len(jpeg)} >>\r\nstream\r\n").encode()
    comment = (-(len(out) + len(head) + 3)) % SECTOR
    out.extend(b"%" + b"p" * comment + b"\r\n")
    offsets[4] = len(out)
    out.extend(head)
    if len(out) % SECTOR:
        die("the picture stream does not start a sector")
    out.extend(jpeg + b"\r\nendstream\r\nendobj\r\n")
    content = b"q 64 0 0 64 0 0 cm /Im1 Do Q"
    obj(5, f"<< /Length {len(content)} >>\r\nstream\r\n".encode() + content + b"\r\nendstream")

    def xref(numbers, size, prev=None):
        start = len(out)
        out.extend(b"xref\r\n")
        for number in numbers:
            out.extend(f"{number} 1\r\n{offsets[number]:010d} 00000 n\r\n".encode())
        extra = f" /Prev {prev}" if prev is not None else ""
        out.extend(f"trailer\r\n<< /Size {size} /Root 1 0 R{extra} >>\r\n"
                   f"startxref\r\n{start}\r\n%%EOF\r\n".encode())
        return start

    first = xref(sorted(offsets), 6)
    obj(6, b"<< /Title (Updated) >>")
    xref([6], 7, first)
    (work / "update.pdf").write_bytes(bytes(out))


def make_pictures(work):
    picture = ["convert", "-seed", "7", "-size", "64x40", "plasma:fractal"]
    subprocess.run(picture + ["(", "+clone", "-flop", ")", "-depth", "8", "-compress", "lzw",
                              "-define", "tiff:endian=msb",
                              "-define", "tiff:rows-per-strip=8", str(work / "motorola.tif")],
                   check=True)
    subprocess.run(picture + ["-compress", "RLE", str(work / "packed.psd")], check=True)
    subprocess.run(picture + ["-quality", "80", str(work / "picture.webp")], check=True)
    if (work / "motorola.tif").read_bytes()[:4] != b"MM\x00*":
        die("convert wrote no big-endian TIFF")


def make_tone(work):
    with wave.open(str(work / "tone.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.07) +
                                                       3000 * math.sin(i * 0.31)))
                               for i in range(12000)))
    subprocess.run(["oggenc", "-Q", "-q", "0", "-s", "7", "-o", str(work / "tone.ogg"),
                    str(work / "tone.wav")], check=True)
    subprocess.run(["flac", "-s", "-f", "-o", str(work / "tone.flac"), str(work / "tone.wav")],
                   check=True)


def make_members_gz(rng, work):
    members = b""
    for i in range(2):
        text = lines(rng, 60 + 40 * i, sentence).encode()
        members += subprocess.run(["gzip", "-9", "-n", "-c"], input=text, stdout=subprocess.PIPE,
                                  check=True).stdout
    (work / "members.gz").write_bytes(members)


def make_live_mkv(committed, work):
    mkv = (committed / "clip.mkv").read_bytes()
    at = mkv.find(b"\x18\x53\x80\x67")
    if at < 0 or mkv[at + 4] != 0x01:
        die("clip.mkv has no Segment with an 8-byte size")
    (work / "live.mkv").write_bytes(mkv[:at + 4] + b"\x01" + b"\xff" * 7 + mkv[at + 12:])


def make_m4a(committed, work):
    mp4 = (committed / "clip.mp4").read_bytes()
    if mp4[4:8] != b"ftyp":
        die("clip.mp4 does not start with its ftyp box")
    (work / "audio.m4a").write_bytes(mp4[:8] + b"M4A " + mp4[12:])


def make_files(samples, committed, work):
    rng = random.Random("torvane carve disk")
    make_text(rng, work)
    make_inner_xlsx(rng, work / "inner.xlsx")
    make_inner_docx(rng, work)
    make_streamed_zip(rng, work)
    make_thumb_jpeg(samples, work)
    make_iend_png(samples, work)
    make_update_pdf(samples, work)
    make_pictures(work)
    make_tone(work)
    make_members_gz(rng, work)
    make_live_mkv(committed, work)
    make_m4a(committed, work)
    bodies = {}
    for name, _ in FILES:
        for folder in (work, samples, committed):
            if (folder / name).is_file():
                bodies[name] = (folder / name).read_bytes()
                break
        else:
            die(f"no {name}")
    return bodies


def inner_headers_on_sector_starts(body):
    return any(body[at:at + 4] == b"PK\x03\x04" for at in range(SECTOR, len(body), SECTOR))


def make_disk(outdir, samples, committed):
    outdir = Path(outdir)
    outdir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=outdir) as temp:
        work = Path(temp)
        bodies = make_files(Path(samples), Path(committed), work)
        for name in ("inner.xlsx", "inner.docx"):
            if not inner_headers_on_sector_starts(bodies[name]):
                die(f"{name}: no inner local header starts a sector")
        rng = random.Random("torvane carve disk layout")
        image = bytearray(bytes(SECTOR * 64))
        rows = []
        for after in ("zeros", "random", "file"):
            for name, ext in FILES:
                body = bodies[name]
                start = len(image) // SECTOR
                tail = -len(body) % SECTOR
                noise = after != "zeros" and ext not in TEXT
                image += body + (rng.randbytes(tail) if noise else bytes(tail))
                if after == "zeros":
                    image += bytes(GAP_SECTORS * SECTOR)
                elif after == "random":
                    if ext in TEXT:
                        image += bytes(SECTOR)  # text ends at its first zero byte
                    image += rng.randbytes(GAP_SECTORS * SECTOR)
                rows.append((f"{start}.{ext}", start, len(body),
                             hashlib.sha256(body).hexdigest(), name, after))
        image += rng.randbytes(GAP_SECTORS * SECTOR) + bytes(SECTOR * 64)
        (work / "carve_disk.img").write_bytes(image)
        manifest = ["name\tsector\tlength\tsha256\tsample\tafter"]
        manifest += ["\t".join(map(str, row)) for row in rows]
        (work / "carve_disk.manifest.tsv").write_text("\n".join(manifest) + "\n")
        for name in ("carve_disk.img", "carve_disk.manifest.tsv"):
            shutil.move(str(work / name), str(outdir / name))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: make_carve_disk.py OUTDIR SAMPLES COMMITTED")
    make_disk(*sys.argv[1:])
