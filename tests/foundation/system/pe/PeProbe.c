/* One program built for both processors: the executable-kind test reads the headers of each build. */
int main(void)
{
    return 0;
}
