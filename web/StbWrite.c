/* The PNG writer the front end's screenshots use, compiled once here (the
   desktop links Debian's compiled libstb instead). */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
