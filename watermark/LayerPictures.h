#pragma once
// What the objects of one page keep of their picture files, in one place: which dots each
// object holds (see LayerPicture), which objects share them, and reading more when a move
// or a resize shows dots that are not held or the file changes. Every pass is linear in
// the page's objects (sorting the parts of one file aside), so a page of many pictures
// opens and draws in time proportional to its size.
#include "LayerInfo.h"
#include <QHash>
#include <QString>

class CLayerPictures {
public:
    // Reads the pictures of a page just parsed, each file decoded once for all the
    // objects that name it. An object whose file does not load is left without a picture
    // (its path and rectangle stay, so that saving the page again keeps them). Earlier
    // failed reads are forgotten.
    void Open(LayerList& layers);
    // Before every paint and download. A file that changed since the read its objects'
    // pictures came from, or on which an object shows dots it does not hold (after a move
    // or resize), is read again, once, and every object on it takes its picture from that
    // read: what opening the page afresh would give it. A file whose read failed is not
    // read again until it changes, an object on it is modified (Forget) or the page is
    // opened again; its objects keep what they had. Objects without a picture are left
    // as they are. One stat per file named, and nothing read, when nothing changed.
    void Update(LayerList& layers);
    // An object that names strPath was modified: the file may be read again.
    void Forget(const QString& strPath);
    // Forgets every failed read (a new page).
    void Clear();

private:
    // Decodes the file once and gives each of objects its picture from this read: the
    // part that holds what it shows, or none of the dots when it shows none. Parts held
    // from a read of the file as it still is are shared again rather than taken anew.
    // bOpening: the objects have no picture yet.
    void Read(const QString& strPath, const std::vector<_LAYER_INFO*>& objects, bool bOpening);

    QHash<QString, PictureStamp> m_failed; // files whose read failed, as they were then
};

// Groups the rectangles into parts that hold them (no rectangles, no parts): one part for
// all when their bounding rectangle costs no more dots than they do apart; otherwise,
// taken by their top and left edges, each joins the part before it when the two together
// cost no more than apart.
// So the parts never hold more dots than the rectangles do in all, nor than their bounding
// rectangle. Equal rectangles share a part. Returns the part of each rectangle.
// O(n log n).
std::vector<std::size_t> GroupPictureParts(const std::vector<QRect>& shown, std::vector<QRect>& parts);
