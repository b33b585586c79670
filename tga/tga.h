/* The image library: reads a TGA image file and uploads it as an OpenGL 2D texture in the
   current context. */
#ifndef TGA_TGA_H
#define TGA_TGA_H

#if defined(_WIN32)
#  if defined(TGA_BUILDING)
#    define TGA_API __declspec(dllexport)
#  else
#    define TGA_API __declspec(dllimport)
#  endif
#else
#  define TGA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reads and decodes the named file and uploads it as a 2D texture; returns the texture name, or
   0 when the file cannot be read or decoded. */
TGA_API unsigned int TGA_UploadImage(const char* name);

#ifdef __cplusplus
}
#endif

#endif
