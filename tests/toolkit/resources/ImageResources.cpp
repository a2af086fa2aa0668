// A DLL of resources only: the image tests load it and read its pictures.
