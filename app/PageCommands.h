// The page commands of the host program, run through the plug-in with the
// page keys of its descriptor (platform/common/DescriptorExtensionKeys.h):
//   nuvra presets-page FOLDER -o PAGE.html [--columns N]
//   nuvra dots-page -o PAGE.html [--image FILE]
//   nuvra refresh-thumbnails FOLDER [--image FILE]
// The host runs the filter without its dialog over an image: the one given
// with --image, else a small picture of its own (384 x 256, a sky with a sun
// over hills; 16 x 16 for the presets page, which renders nothing). The
// rendered result is thrown away; the plug-in makes the pages after its
// final render. No browser is opened.
#pragma once

#include <string>
#include <vector>

#include "app/HostImage.h"

// Each answers the exit code (messages on stderr). args: after the command word.
int PresetsPageCommand(const std::vector<std::string>& args);
int DotsPageCommand(const std::vector<std::string>& args);
int RefreshThumbnailsCommand(const std::vector<std::string>& args);

// The host's own picture for page renders: 8-bit RGB, width x height.
HostImage MakePagePicture(int32_t width, int32_t height);
