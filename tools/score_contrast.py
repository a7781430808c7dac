#!/usr/bin/env python3
# How readable the in-run score is in rendered screens (PNG, 8-bit RGB or RGBA, as --screenshot
# writes them): for the box around the score at the top centre, the mean relative luminance of
# what lies behind the digits, the contrast ratio of the score's colour (245, 200, 147) against it,
# and how many pixels of foliage (green) cross the box. Standard library only.
#
#   tools/score_contrast.py SHOT.png...
import zlib, struct, sys
def read_png(path):
    data=open(path,'rb').read()
    assert data[:8]==b'\x89PNG\r\n\x1a\n'
    pos=8; idat=b''; w=h=0
    while pos<len(data):
        ln,=struct.unpack('>I',data[pos:pos+4]); typ=data[pos+4:pos+8]; chunk=data[pos+8:pos+8+ln]; pos+=12+ln
        if typ==b'IHDR': w,h,bd,ct,_,_,il=struct.unpack('>IIBBBBB',chunk); assert bd==8 and ct in (2,6) and il==0; bpp=4 if ct==6 else 3
        elif typ==b'IDAT': idat+=chunk
    raw=zlib.decompress(idat); stride=w*bpp; out=[]; prev=bytearray(stride); i=0
    for y in range(h):
        f=raw[i]; i+=1; line=bytearray(raw[i:i+stride]); i+=stride
        for x in range(stride):
            a=line[x-bpp] if x>=bpp else 0; b=prev[x]; c=prev[x-bpp] if x>=bpp else 0
            if f==1: line[x]=(line[x]+a)&255
            elif f==2: line[x]=(line[x]+b)&255
            elif f==3: line[x]=(line[x]+((a+b)>>1))&255
            elif f==4:
                p=a+b-c; pa=abs(p-a); pb=abs(p-b); pc=abs(p-c)
                pr=a if pa<=pb and pa<=pc else (b if pb<=pc else c)
                line[x]=(line[x]+pr)&255
        out.append(line); prev=line
    return w,h,bpp,out
def lin(c):
    c/=255.0
    return c/12.92 if c<=0.04045 else ((c+0.055)/1.055)**2.4
def lum(r,g,b): return 0.2126*lin(r)+0.7152*lin(g)+0.0722*lin(b)
def score_box_stats(path):
    w,h,bpp,rows=read_png(path)
    cx=w//2; x0,x1=cx-45,cx+45; y0,y1=4,72
    bg=[]; green=0; n=0
    for y in range(y0,y1):
        r_=rows[y]
        for x in range(x0,x1):
            r,g,b=r_[x*bpp],r_[x*bpp+1],r_[x*bpp+2]
            n+=1
            if abs(r-245)<40 and abs(g-200)<40 and abs(b-147)<40: continue  # the digits themselves
            bg.append(lum(r,g,b))
            if g>r+25 and g>b+10: green+=1
    bg.sort()
    mean=sum(bg)/max(1,len(bg)); p90=bg[int(len(bg)*0.9)] if bg else 0
    return mean,p90,green,n
if __name__=='__main__':
    for p in sys.argv[1:]:
        m,p90,g,n=score_box_stats(p)
        print(f"{p} mean_lum={m:.3f} p90={p90:.3f} green_px={g} contrast_vs_score={(lum(245,200,147)+0.05)/(m+0.05):.2f}")
