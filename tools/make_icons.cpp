// Renders the program icon at the larger sizes of the desktop's icon theme, as
// DATA_FOLDER/icons/hicolor/NxN/apps/halverin.png (the 32 x 32 size is the saver's own
// icon, resources/saver/ART/ICON.png, drawn by make_drawings).
// Usage: make_icons DATA_FOLDER

#include "tools/lib/OutputFile.h"
#include "tools/lib/ProgramIcon.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_icons DATA_FOLDER\n";
        return 2;
    }
    const QString data = QString::fromLocal8Bit(argv[1]);
    try {
        using namespace artwork;
        for (int size : {48, 64, 128, 256}) {
            const QString name = QStringLiteral("%1x%1").arg(size);
            writeOutputFile(data + "/icons/hicolor/" + name + "/apps/halverin.png",
                            encodePng(programIcon(size)));
        }
    } catch (const std::exception& e) {
        std::cerr << "make_icons: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
