#ifndef QUILLON_INSTALLER_WIM_WIMINFO_H
#define QUILLON_INSTALLER_WIM_WIMINFO_H

#include <cstdint>
#include <string>
#include <vector>

/// What a WIM (or ESD, or the first .swm part) says about itself: its header
/// and the XML document Windows' tools keep in it (the images' names,
/// editions, versions and architecture). Read from the header and the XML
/// resource alone, so it needs neither the whole file nor a seekable path.
struct WimInfo {
    struct Image {
        int index = 0;
        std::string name;        ///< NAME
        std::string displayName; ///< DISPLAYNAME, or NAME when absent
        std::string editionId;   ///< WINDOWS/EDITIONID ("Professional")
        std::string installationType; ///< WINDOWS/INSTALLATIONTYPE ("Client", "Server")
        std::string architecture;     ///< "x86", "amd64", "arm", "arm64" or "" (WINDOWS/ARCH)
        int major = 0, minor = 0, build = 0, spBuild = 0; ///< WINDOWS/VERSION
        std::string defaultLanguage; ///< WINDOWS/LANGUAGES/DEFAULT ("en-US")
    };

    std::uint32_t version = 0;  ///< header version; 0xe00 marks a solid (ESD) archive
    std::uint32_t flags = 0;
    int partNumber = 1, totalParts = 1;
    int bootIndex = 0;
    std::uint64_t totalBytes = 0; ///< TOTALBYTES
    std::vector<Image> images;

    /// Solid archives (LZMS, what Microsoft's download tool makes) cannot be split.
    bool solid() const;

    /// Reads through `readAt(offset, length)`, which returns up to `length`
    /// bytes at `offset` of the file. Throws InstallerError(BadSource) for a
    /// file that is no WIM or whose XML cannot be read.
    template <typename ReadAt>
    static WimInfo read(const std::string& name, ReadAt readAt)
    {
        WimInfo info = fromHeader(name, readAt(0, headerBytes));
        info.parseXml(name, readAt(info.xmlOffset, std::size_t(info.xmlBytes)));
        return info;
    }

    static constexpr std::size_t headerBytes = 208;
    /// The header fields; throws for a file that is no WIM.
    static WimInfo fromHeader(const std::string& name, const std::string& header);
    /// Fills the images and the total from the UTF-16 XML document.
    void parseXml(const std::string& name, const std::string& xml);

    /// "x86", "amd64", ... for the numbers WINDOWS/ARCH holds.
    static std::string architectureName(int code);

    std::uint64_t xmlOffset = 0;
    std::uint64_t xmlBytes = 0;
};

#endif
