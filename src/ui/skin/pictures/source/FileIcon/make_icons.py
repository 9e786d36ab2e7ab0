#!/usr/bin/env python3
"""Writes the file-type icons of the type tree and the file-type page as SVG files beside itself.

Every icon is the same flat sheet with a folded corner, coloured by its category, with the
type's short name on it. Edit the table and run `python3 make_icons.py`, then render the
pictures (see src/ui/skin/CMakeLists.txt).
"""
from pathlib import Path

COLOURS = {
    "photo": "#2F80C8",
    "audio": "#8A4FB4",
    "video": "#D9731A",
    "office": "#2E8540",
    "archive": "#A5781E",
    "other": "#66727D",
}

# icon name -> (category, text on the sheet)
ICONS = {
    "bmp": ("photo", "BMP"), "gif": ("photo", "GIF"), "jpg": ("photo", "JPG"),
    "png": ("photo", "PNG"), "psd": ("photo", "PSD"), "tif": ("photo", "TIF"),
    "photo_default": ("photo", "IMG"), "ico": ("photo", "ICO"), "nef": ("photo", "NEF"),
    "nrw": ("photo", "NRW"), "crw": ("photo", "CRW"), "cr2": ("photo", "CR2"),
    "sr2": ("photo", "SR2"), "arw": ("photo", "ARW"), "srf": ("photo", "SRF"),
    "sony": ("photo", "RAW"), "kodak": ("photo", "K25"), "kdc": ("photo", "KDC"),
    "dcr": ("photo", "DCR"), "raf": ("photo", "RAF"), "fuji": ("photo", "RAW"),
    "mef": ("photo", "MEF"), "mamiya": ("photo", "RAW"), "mos": ("photo", "MOS"),
    "x3f": ("photo", "X3F"), "orf": ("photo", "ORF"), "epson": ("photo", "ERF"),
    "indd": ("photo", "INDD"), "pef": ("photo", "PEF"), "psp": ("photo", "PSP"),
    "minolta": ("photo", "MRW"), "thm": ("photo", "THM"),
    "mp3": ("audio", "MP3"), "au": ("audio", "AU"), "aiff": ("audio", "AIFF"),
    "rps": ("audio", "RPS"), "mid": ("audio", "MID"), "ogg": ("audio", "OGG"),
    "wma": ("audio", "WMA"), "real": ("audio", "RA"), "acid": ("audio", "ACD"),
    "audio_default": ("audio", "AUD"), "at3": ("audio", "AT3"), "dss": ("audio", "DSS"),
    "rmvb": ("video", "RMVB"), "mpeg": ("video", "MPG"), "mov": ("video", "MOV"),
    "avi": ("video", "AVI"), "wmv": ("video", "WMV"), "asf": ("video", "ASF"),
    "mp4": ("video", "MP4"), "dv": ("video", "DV"), "video_default": ("video", "VID"),
    "divx": ("video", "DIVX"), "vob": ("video", "VOB"), "tod": ("video", "TOD"),
    "doc": ("office", "DOC"), "xls": ("office", "XLS"), "ppt": ("office", "PPT"),
    "txt": ("office", "TXT"), "pdf": ("office", "PDF"), "xml": ("office", "XML"),
    "html": ("office", "HTM"), "chm": ("office", "CHM"), "ods": ("office", "ODS"),
    "office_default": ("office", "DOC"), "wps": ("office", "WPS"), "one": ("office", "ONE"),
    "accdb": ("office", "ACDB"),
    "zip": ("archive", "ZIP"), "rar": ("archive", "RAR"), "gzip": ("archive", "GZ"),
    "7z": ("archive", "7Z"), "cab": ("archive", "CAB"), "ace": ("archive", "ACE"),
    "jar": ("archive", "JAR"),
    "other": ("other", "*.*"),
}

SHEET = """<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18">
  <path d="M2 1 H12.5 L16 4.5 V17 H2 Z" fill="{colour}"/>
  <path d="M12.5 1 V4.5 H16 Z" fill="#FFFFFF" fill-opacity="0.45"/>
  <text x="9" y="13.2" font-family="DejaVu Sans" font-weight="bold" font-size="{size}"
        text-anchor="middle" fill="#FFFFFF">{text}</text>
</svg>
"""

FOLDER = """<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18">
  <path d="M1.5 4 H7 L8.5 5.5 H16.5 V15 H1.5 Z" fill="#D9A520"/>
  <path d="M1.5 7 H16.5 V15 H1.5 Z" fill="#F0C040"/>
</svg>
"""


def main():
    here = Path(__file__).resolve().parent
    for name, (category, text) in ICONS.items():
        size = {1: 7, 2: 6.2, 3: 5.0}.get(len(text), 3.9)
        (here / f"{name}.svg").write_text(
            SHEET.format(colour=COLOURS[category], size=size, text=text.replace("&", "&amp;")))
    (here / "folder.svg").write_text(FOLDER)


if __name__ == "__main__":
    main()
