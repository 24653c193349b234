// stb_image compiled into the content layer itself, limited to PNG (JPEG goes through
// libjpeg-turbo, see jpeg_decoder.h). Its functions are static to the one file that includes this header, so they never clash
// with Debian's libstb, and they are built with our sanitizer and fuzzing instrumentation.
#pragma once
#pragma GCC system_header

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
