// Stands in for the downloader: writes its arguments, one a line, to "downloader-args.txt" beside
// itself, written under another name first so that a reader never sees half a record.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    std::string self = argv[0];
    const std::string::size_type slash = self.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    const std::string record = dir + "/downloader-args.txt";
    {
        std::ofstream out(record + ".part", std::ios::binary);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    return std::rename((record + ".part").c_str(), record.c_str()) == 0 ? 0 : 1;
}
