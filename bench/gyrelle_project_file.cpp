// File to file, as the comparison script runs it until the command-line front
// end exists: gyrelle_project_file TEXTURE LATITUDE LONGITUDE SCROLL
// reads the BMP, projects it through the three angles and saves the result
// under the command's own output name, which it prints.
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "projection/ProjectionCommand.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s TEXTURE LATITUDE LONGITUDE SCROLL\n", argv[0]);
        return 2;
    }
    try {
        gyrelle::Picture texture;
        texture.loadFromFile(argv[1]);
        // The output starts as the texture, as the window's output image does.
        gyrelle::Picture output = texture;
        const std::string name = gyrelle::ProjectTexture({argv[2], argv[3], argv[4]}, texture.width(), texture,
                                                         output, argv[1], {});
        std::printf("%s\n", name.c_str());
    } catch (const gyrelle::Exception& e) {
        std::fprintf(stderr, "%s\n", e.message().c_str());
        return 1;
    }
}
