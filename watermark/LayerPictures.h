#pragma once
// What the objects of one page keep of their picture files, in one place: which dots each
// object holds (see LayerPicture), which objects share them, and reading more when a move
// or a resize shows dots that are not held. Every pass is linear in the page's objects
// (sorting the parts of one file aside), so a page of many pictures opens and draws in
// time proportional to its size.
#include "LayerInfo.h"
#include <QHash>
#include <QString>
#include <cstdint>

class CLayerPictures {
public:
    // Reads the pictures of a page just parsed, each file decoded once for all the
    // objects that name it. An object whose file does not load is left without a picture
    // (its path and rectangle stay, so that saving the page again keeps them). Earlier
    // failed reads are forgotten.
    void Open(LayerList& layers);
    // Reads the dots that objects show and do not hold (after a move or resize), each file
    // decoded once for all of its objects. A file whose read failed is not read again
    // until it changes, an object on it is modified (Forget) or the page is opened again;
    // its objects keep what they had. Objects without a picture are left as they are.
    void Update(LayerList& layers);
    // An object that names strPath was modified: the file may be read again.
    void Forget(const QString& strPath);
    // Forgets every failed read (a new page).
    void Clear();

    // The file as stat sees it; two equal stamps mean the file has not changed.
    struct Stamp {
        bool exists = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds
        std::int64_t changed = 0;  // nanoseconds
        bool operator==(const Stamp& o) const
        {
            return exists == o.exists && device == o.device && inode == o.inode && size == o.size
                && modified == o.modified && changed == o.changed;
        }
    };

private:
    // Decodes the file once and gives each of objects the part that holds what it shows;
    // parts already held whole are kept. bOpening: the objects have no picture yet.
    void Read(const QString& strPath, const std::vector<_LAYER_INFO*>& objects, bool bOpening);

    QHash<QString, Stamp> m_failed; // files whose read failed, as they were then
};

// Groups the rectangles into parts that hold them: one part for all when their bounding
// rectangle costs no more dots than they do apart; otherwise, taken by their top and left
// edges, each joins the part before it when the two together cost no more than apart.
// So the parts never hold more dots than the rectangles do in all, nor than their bounding
// rectangle. Equal rectangles share a part. Returns the part of each rectangle.
// O(n log n).
std::vector<std::size_t> GroupPictureParts(const std::vector<QRect>& shown, std::vector<QRect>& parts);
