#!/usr/bin/python3
"""Turns the sources in data/ into the members of the game's archive, one part
at a time, each into a folder of its own; the build then assembles the parts
and packs them with mkres.

    build_content.py art TOOL_FOLDER OUTPUT      tilesets and tile maps
    build_content.py sounds OUTPUT               sound effects
    build_content.py music OUTPUT                music modules
    build_content.py text TOOL_FOLDER OUTPUT     text files, fonts
    build_content.py assemble OUTPUT PART...     the archive's folder

A part's folder is emptied before it is made, so nothing stale survives.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def fresh(folder):
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)


def tool(folder, name):
    path = os.path.join(folder, name, name)
    if not os.path.exists(path):
        path = os.path.join(folder, name)
    return path


def run(*cmd):
    subprocess.run(list(cmd), check=True)


def art(tools, out):
    fresh(out)
    tilesets = os.path.join(out, 'tilesets')
    maps = os.path.join(out, 'maps')
    os.makedirs(tilesets)
    os.makedirs(maps)
    with tempfile.TemporaryDirectory() as sheets:
        run(sys.executable, os.path.join(HERE, 'art', 'render.py'), sheets)
        for name in sorted(os.listdir(sheets)):
            if name.endswith('.txt'):
                stem = name[:-4]
                run(tool(tools, 'mktileset'), 'build', os.path.join(sheets, name), sheets,
                    os.path.join(tilesets, stem + '.quorvin_tileset'))
        for name in sorted(os.listdir(os.path.join(HERE, 'maps'))):
            if name.endswith('.txt'):
                run(tool(tools, 'mkmap'), 'build', os.path.join(HERE, 'maps', name), sheets,
                    os.path.join(maps, name[:-4] + '.quorvin_map'))


def sounds(out):
    fresh(out)
    run(sys.executable, os.path.join(HERE, 'sounds', 'make_sounds.py'), os.path.join(out, 'sounds'))


def music(out):
    fresh(out)
    run(sys.executable, os.path.join(HERE, 'music', 'make_music.py'), os.path.join(out, 'music'))


def text(tools, out):
    fresh(out)
    shutil.copytree(os.path.join(HERE, 'text'), out, dirs_exist_ok=True)
    fonts = os.path.join(out, 'fonts')
    os.makedirs(fonts)
    shutil.copyfile(os.path.join(HERE, 'fonts', 'VeraSeBd.ttf'), os.path.join(fonts, 'VeraSeBd.ttf'))
    run(tool(tools, 'mkfnt'), 'build', os.path.join(HERE, 'fonts', 'default.txt'), os.path.join(fonts, 'default.fnt'))


def assemble(out, parts):
    fresh(out)
    for part in parts:
        shutil.copytree(part, out, dirs_exist_ok=True)


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == 'art':
        art(args[1], args[2])
    elif len(args) == 2 and args[0] == 'sounds':
        sounds(args[1])
    elif len(args) == 2 and args[0] == 'music':
        music(args[1])
    elif len(args) == 3 and args[0] == 'text':
        text(args[1], args[2])
    elif len(args) >= 2 and args[0] == 'assemble':
        assemble(args[1], args[2:])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
